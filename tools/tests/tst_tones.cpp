// Measures the reference tones the generator writes: format, pitch, level,
// onset, tail, loudness and repeatability, and how it treats its options.

#include "Bytes.h"
#include "ToneFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <complex>
#include <cstdint>
#include <map>
#include <numbers>
#include <unistd.h>
#include <vector>

namespace {

// The synthesis is tested only from outside. initTestCase runs this program once for each of four
// folders, the tests read the files back through readWave, and the options tests run it again with
// arguments of their own. The measuring functions below are therefore independent of how the tones
// are computed.
const QString generator = QStringLiteral(TONES_EXE);
const QStringList toneFiles(tonewick::testing::kToneFiles.begin(), tonewick::testing::kToneFiles.end());

// The default, all zeros and no samples, also stands for a file that readWave could not parse. The
// format test then fails on its first comparison, since it wants format 1.
struct Wave {
    int format = 0, channels = 0, rate = 0, bits = 0;
    std::vector<double> samples; // in units of one 16-bit step
};

std::uint32_t le(const QByteArray& b, qsizetype at, int bytes)
{
    return tonewick::bytes::readLe(b, at, bytes);
}

// Walks the RIFF chunks itself rather than trusting a fixed 44-byte header.
Wave readWave(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(path));
    const QByteArray b = file.readAll();
    Wave w;
    // The RIFF size field counts everything after its own 8 bytes, so a truncated file or one with
    // bytes appended is refused here, not measured in part.
    if (!tonewick::bytes::isRiffWave(b.constData(), b.size()) || le(b, 4, 4) != std::uint32_t(b.size() - 8))
        return w;
    // The first chunk follows the 12 bytes of "RIFF", size and "WAVE". The condition wants a whole
    // 8-byte chunk header before id and size are read.
    for (qsizetype at = 12; at + 8 <= b.size();) {
        const QByteArray id = b.mid(at, 4);
        const qsizetype size = le(b, at + 4, 4);
        const qsizetype body = at + 8;
        // A chunk that claims more bytes than the file has discards what was parsed so far, so a
        // half-read Wave never reaches a test.
        if (body + size > b.size())
            return Wave{};
        if (id == "fmt ") {
            w.format = int(le(b, body, 2));
            w.channels = int(le(b, body + 2, 2));
            w.rate = int(le(b, body + 4, 4));
            w.bits = int(le(b, body + 14, 2));
        } else if (id == "data") {
            for (qsizetype i = 0; i + 1 < size; i += 2)
                w.samples.push_back(std::int16_t(le(b, body + i, 2)));
        }
        // RIFF adds a pad byte after a chunk of odd size, which the size field does not count.
        // Without stepping over it the next chunk id would be read one byte off.
        at = body + tonewick::bytes::padded(size);
    }
    return w;
}

// Full scale is 32768 steps, so 32768 gives 0 dB and about 23198 gives -3 dB. Zero gives minus
// infinity, which fails the level checks instead of slipping through.
double dbfs(double v)
{
    return 20.0 * std::log10(v / 32768.0);
}

double peakOf(const std::vector<double>& s)
{
    double p = 0;
    for (double v : s)
        p = std::max(p, std::abs(v));
    return p;
}

// The caller must keep from + count within s and count above zero; neither is checked here.
double rms(const std::vector<double>& s, std::size_t from, std::size_t count)
{
    double sum = 0;
    for (std::size_t n = from; n < from + count; ++n)
        sum += s[n] * s[n];
    return std::sqrt(sum / double(count));
}

// Magnitude of the Hann-windowed spectrum at one frequency: the DTFT of one
// second of the tone, starting 50 ms in.
double spectrumAt(const std::vector<double>& s, int rate, double hz)
{
    // With the 50 ms skipped, s must hold at least 1.05 s of sound, about 46,300 samples at 44100
    // Hz. The tones last about 2 s.
    const std::size_t from = std::size_t(0.05 * rate), count = std::size_t(rate);
    const long double step = 2.0L * std::numbers::pi_v<long double> * hz / rate;
    // One sample's rotation by minus the wanted frequency. Multiplying phasor by it each round
    // replaces a sine and cosine per sample; long double keeps the rounding that builds up over
    // 44100 products negligible.
    const std::complex<long double> turn(std::cos(step), -std::sin(step));
    std::complex<long double> phasor(1.0L, 0.0L), sum(0.0L, 0.0L);
    for (std::size_t n = 0; n < count; ++n) {
        // The window falls to zero at both ends, so cutting the tone off mid-cycle spreads little
        // energy to other frequencies and the peak stays clean.
        const long double w = 0.5L - 0.5L * std::cos(2.0L * std::numbers::pi_v<long double> * n / (count - 1));
        sum += phasor * (w * (long double)s[from + n]);
        phasor *= turn;
    }
    return double(std::abs(sum));
}

// The fundamental near `nominal`: the strongest spectral peak within ±50 cents,
// found on a coarse grid and refined by golden-section search.
double measurePitch(const std::vector<double>& s, int rate, double nominal)
{
    auto cents = [&](double c) { return nominal * std::pow(2.0, c / 1200.0); };
    double best = -50;
    double bestLevel = -1;
    // One cent at 440 Hz is about 0.25 Hz, while the main lobe of a one-second Hann window is
    // about 4 Hz wide, so a 1-cent grid cannot step over the peak. A pitch outside the range
    // leaves the result near an edge, some 50 cents out, and the pitch test fails.
    for (double c = -50; c <= 50; c += 1.0) {
        const double level = spectrumAt(s, rate, cents(c));
        if (level > bestLevel) {
            bestLevel = level;
            best = c;
        }
    }
    // The peak lies within one grid step of the best point, and the level has a single maximum
    // there, which golden-section search requires.
    double lo = best - 1.0, hi = best + 1.0;
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    double f1 = spectrumAt(s, rate, cents(x1)), f2 = spectrumAt(s, rate, cents(x2));
    // Each round keeps 0.618 of the bracket, so 2 cents shrink below 1e-8 in about 40 rounds.
    while (hi - lo > 1e-8) {
        // The lower of the two inner points bounds the peak. With lo = -1 and hi = 1 the points
        // are -0.236 and 0.236; if the right one is higher, lo becomes -0.236 and the old x2 is
        // exactly where the new x1 belongs. Its level is carried over, so a round costs one
        // spectrum, not two.
        if (f1 < f2) {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + g * (hi - lo);
            f2 = spectrumAt(s, rate, cents(x2));
        } else {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - g * (hi - lo);
            f1 = spectrumAt(s, rate, cents(x1));
        }
    }
    return cents((lo + hi) / 2);
}

// Positive when the measured pitch is sharp: 442 against 440 gives about 7.85 cents.
double centsBetween(double measured, double nominal)
{
    return 1200.0 * std::log2(measured / nominal);
}

struct Run {
    int exitCode = -1;
    QByteArray err;
};

// A crash is reported as -1, which matches neither the 0 nor the 2 the tests expect. A generator
// that hangs or cannot be started ends the whole test program, as no later result would mean
// anything.
Run generate(const QStringList& args)
{
    QProcess p;
    p.start(generator, args);
    if (!p.waitForFinished(60000))
        qFatal("the generator did not finish");
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError()};
}

} // namespace

class TestTones : public QObject {
    Q_OBJECT

    QTemporaryDir plain_, plainAgain_, a442_, lowG_;
    // From the set names used in the data rows to the folders. plainAgain_ is left out because
    // only sameBytesEveryRun reads it.
    std::map<QString, QString> folders_;

    // Parses the file anew at each call. A set name not in folders_ makes at() throw.
    Wave tone(const QString& set, const QString& file) { return readWave(folders_.at(set) + "/" + file); }

private slots:
    void initTestCase()
    {
        QVERIFY(plain_.isValid() && plainAgain_.isValid() && a442_.isValid() && lowG_.isValid());
        folders_ = {{"440", plain_.path()}, {"442", a442_.path()}, {"low-g", lowG_.path()}};
        // The four runs also cover the ways to name the folder: bare, -o, and --output, with and
        // without other options. If one fails, Qt Test runs none of the tests that need the files.
        QCOMPARE(generate({plain_.path()}).exitCode, 0);
        QCOMPARE(generate({"-o", plainAgain_.path()}).exitCode, 0);
        QCOMPARE(generate({"--a4", "442", a442_.path()}).exitCode, 0);
        QCOMPARE(generate({"--low-g", "--output", lowG_.path()}).exitCode, 0);
    }

    // The estimator must find a pure tone's pitch far inside the tolerance
    // the tones are held to, or it could hide their errors.
    void estimatorFindsSinePitch_data()
    {
        QTest::addColumn<double>("hz");
        QTest::newRow("near C4, off by a fifth of a cent") << 261.6255653 * std::pow(2.0, 0.2 / 1200);
        QTest::newRow("near A4, off by 7 cents") << 440.0 * std::pow(2.0, 7.0 / 1200);
        QTest::newRow("near G3") << 196.3;
        QTest::newRow("near A4 at 466") << 466.0;
    }
    void estimatorFindsSinePitch()
    {
        QFETCH(double, hz);
        // A decaying, quantised sine, like the tones themselves.
        std::vector<double> s(2 * 44100);
        for (std::size_t n = 0; n < s.size(); ++n)
            s[n] = std::round(20000.0 * std::exp(-double(n) / 44100 / 0.8)
                              * std::sin(2 * std::numbers::pi * hz * n / 44100 + 0.3));
        // The true pitch is then 7 cents above the search's centre, so the estimator has to find
        // it and cannot pass by returning the nominal.
        const double nominal = hz * std::pow(2.0, -7.0 / 1200); // search from a few cents away
        const double error = centsBetween(measurePitch(s, 44100, nominal), hz);
        // A tenth of the 0.1 cent allowed in the pitch test.
        QVERIFY2(std::abs(error) < 0.01, qPrintable(QString("estimator off by %1 cent").arg(error)));
    }

    void format_data()
    {
        QTest::addColumn<QString>("file");
        for (const QString& f : toneFiles)
            QTest::newRow(qPrintable(f)) << f;
    }
    void format()
    {
        QFETCH(QString, file);
        const Wave w = tone("440", file);
        QCOMPARE(w.format, 1); // integer PCM
        QCOMPARE(w.channels, 1);
        QCOMPARE(w.rate, 44100);
        QCOMPARE(w.bits, 16);
        const double seconds = double(w.samples.size()) / w.rate;
        QVERIFY2(seconds > 1.9 && seconds < 2.1, qPrintable(QString::number(seconds)));
    }

    // The nominals are equal-tempered from A4: E4 is five semitones below, 440 * 2^(-5/12) =
    // 329.63, and low G3 is half of G4. The 442 rows are the same figures times 442/440.
    void pitch_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("nominal");
        QTest::newRow("A4") << "440"
                            << "a.wav" << 440.0;
        QTest::newRow("E4") << "440"
                            << "e.wav" << 329.6275569;
        QTest::newRow("C4") << "440"
                            << "c.wav" << 261.6255653;
        QTest::newRow("G4") << "440"
                            << "g.wav" << 391.9954360;
        QTest::newRow("A4 at 442") << "442"
                                   << "a.wav" << 442.0;
        QTest::newRow("E4 at 442") << "442"
                                   << "e.wav" << 331.1258640;
        QTest::newRow("C4 at 442") << "442"
                                   << "c.wav" << 262.8147724;
        QTest::newRow("G4 at 442") << "442"
                                   << "g.wav" << 393.7772334;
        QTest::newRow("low G3") << "low-g"
                                << "g.wav" << 195.9977180;
        QTest::newRow("A4 beside low G") << "low-g"
                                         << "a.wav" << 440.0;
    }
    void pitch()
    {
        QFETCH(QString, set);
        QFETCH(QString, file);
        QFETCH(double, nominal);
        const Wave w = tone(set, file);
        const double error = centsBetween(measurePitch(w.samples, w.rate, nominal), nominal);
        qInfo("%s %s: pitch error %+.1e cent", qPrintable(set), qPrintable(file), error);
        QVERIFY2(std::abs(error) < 0.1, qPrintable(QString("off by %1 cent").arg(error)));
    }

    void shape_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("file");
        for (const char* set : {"440", "low-g"})
            for (const QString& f : toneFiles)
                QTest::newRow(qPrintable(QString(set) + " " + f)) << QString(set) << f;
    }
    // Peak level, a soft onset without a click, a decay that never swells
    // again, and true digital silence at the end.
    void shape()
    {
        QFETCH(QString, set);
        QFETCH(QString, file);
        const std::vector<double> s = tone(set, file).samples;
        // Guards the fixed offsets below, which would run past the end of a short or unreadable
        // file.
        QVERIFY(s.size() > 44100);
        const double peak = peakOf(s);
        QVERIFY2(std::abs(dbfs(peak) + 3.0) <= 0.1, qPrintable(QString("peak %1 dBFS").arg(dbfs(peak))));

        QCOMPARE(s.front(), 0.0);
        const std::vector<double> firstMs(s.begin(), s.begin() + 44);
        QVERIFY2(peakOf(firstMs) < 0.25 * peak, "the tone starts with a click");

        // Windows of 0.1 s, starting at 0.1 s so that the onset's rise is not taken for a swell.
        // The 0.1 % of slack is for windows that do not hold a whole number of cycles, and
        // equality has to pass because the silent end compares 0 with 0.
        double previous = rms(s, 4410, 4410);
        for (std::size_t from = 2 * 4410; from + 4410 <= s.size(); from += 4410) {
            const double now = rms(s, from, 4410);
            QVERIFY2(now <= previous * 1.001, qPrintable(QString("swells at %1 s").arg(double(from) / 44100)));
            previous = now;
        }
        // The last 10 ms, sample by sample: even one step of residue fails.
        for (std::size_t n = s.size() - 441; n < s.size(); ++n)
            QCOMPARE(s[n], 0.0);
    }

    // Equal loudness means equal RMS over each tone's first half second.
    void equalLoudness_data()
    {
        QTest::addColumn<QString>("set");
        QTest::newRow("A4 = 440") << "440";
        QTest::newRow("A4 = 442") << "442";
        QTest::newRow("low G") << "low-g";
    }
    void equalLoudness()
    {
        QFETCH(QString, set);
        // Both starting values lie outside what a sounding tone can give, so the first tone
        // replaces them. A silent one makes quietest minus infinity and fails the comparison.
        double quietest = 0, loudest = -200;
        QString figures;
        for (const QString& f : toneFiles) {
            const std::vector<double> s = tone(set, f).samples;
            const double level = dbfs(rms(s, 0, 22050));
            figures += QString(" %1 %2").arg(f).arg(level, 0, 'f', 4);
            quietest = std::min(quietest, level);
            loudest = std::max(loudest, level);
        }
        qInfo("%s: RMS over the first 0.5 s in dBFS:%s", qPrintable(set), qPrintable(figures));
        QVERIFY2(loudest - quietest < 0.1, qPrintable(figures));
    }

    // The two folders were filled through different forms of the folder argument, so this also
    // shows that the form does not affect the sound.
    void sameBytesEveryRun()
    {
        for (const QString& f : toneFiles) {
            QFile a(plain_.filePath(f)), b(plainAgain_.filePath(f));
            QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            QVERIFY2(a.readAll() == b.readAll(), qPrintable(f));
        }
    }

    // DIR stands for the temporary folder that options() makes for each row. files counts what the
    // generator itself may leave: four tones on success, nothing after --help or a refusal.
    void options_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("files");
        QTest::newRow("help") << QStringList{"--help", "DIR"} << 0 << 0;
        QTest::newRow("lowest concert pitch") << QStringList{"--a4", "415", "DIR"} << 0 << 4;
        QTest::newRow("highest concert pitch, = form") << QStringList{"--a4=466", "--output=DIR"} << 0 << 4;
        QTest::newRow("unknown option") << QStringList{"--loud", "DIR"} << 2 << 0;
        QTest::newRow("pitch not a number") << QStringList{"--a4", "abc", "DIR"} << 2 << 0;
        QTest::newRow("pitch with trailing junk") << QStringList{"--a4", "440Hz", "DIR"} << 2 << 0;
        QTest::newRow("pitch too low") << QStringList{"--a4", "400", "DIR"} << 2 << 0;
        QTest::newRow("pitch too high") << QStringList{"--a4", "500", "DIR"} << 2 << 0;
        // With the rows for 415 and 466 this pins the upper limit as inclusive, and shows that the
        // fraction is not dropped before the check.
        QTest::newRow("pitch just too high") << QStringList{"--a4", "466.01", "DIR"} << 2 << 0;
        QTest::newRow("pitch missing") << QStringList{"DIR", "--a4"} << 2 << 0;
        QTest::newRow("folder missing after -o") << QStringList{"--low-g", "-o"} << 2 << 0;
        QTest::newRow("two folders") << QStringList{"DIR", "DIR"} << 2 << 0;
        QTest::newRow("no such folder") << QStringList{"DIR/absent"} << 2 << 0;
        QTest::newRow("folder is a file") << QStringList{"DIR/plain-file"} << 2 << 0;
        // Not even root may create files in /proc.
        QTest::newRow("unwritable folder") << QStringList{"/proc"} << 2 << 0;
        // Root ignores the permission bits, so the generator would succeed there and the row would
        // fail for no fault of its own.
        if (geteuid() != 0)
            QTest::newRow("read-only folder") << QStringList{"DIR/read-only"} << 2 << 0;
    }
    void options()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(int, files);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The target of the "folder is a file" row, present in every row so that the count below
        // stays the same.
        QFile plainFile(dir.filePath("plain-file"));
        QVERIFY(plainFile.open(QIODevice::WriteOnly));
        plainFile.close();
        QVERIFY(QDir(dir.path()).mkdir("read-only"));
        QVERIFY(QFile::setPermissions(dir.filePath("read-only"), QFile::ReadOwner | QFile::ExeOwner));
        // Replaces inside an argument too, so "--output=DIR" and "DIR/absent" work; "/proc" passes
        // unchanged.
        for (QString& a : args)
            a.replace("DIR", dir.path());

        const Run run = generate(args);
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode == 2)
            QVERIFY2(run.err.startsWith("tonewick-tones: "), run.err.constData());
        QDir root(dir.path());
        // Hidden files are counted so that a temporary file left under a dotted name shows up as
        // well.
        const QStringList written = root.entryList(QDir::Files | QDir::Hidden)
            + QDir(dir.filePath("read-only")).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(written.size(), files + 1); // the plain file is ours
        // Removing files from a folder needs write permission on it, so it is given back before
        // QTemporaryDir clears up.
        QFile::setPermissions(dir.filePath("read-only"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

// Runs on QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestTones)
#include "tst_tones.moc"
