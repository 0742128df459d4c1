// tonewick.exe's Listen window under Wine, as a Windows user meets it: in the
// private Xvfb, capturing through Wine's winmm and its PulseAudio driver from
// the private server, whose null sink's monitor is the default source.
// A pluck rendered from a soundfont (tests/plucks) is played into the sink,
// as it is and lowered to another string, and the window is read as a screen reader reads it (read_accessible.exe).
// A committed strum (tests/strums) is played too, and its four rows read.
// Checked: the options; --listen opening both windows, Listen beside the tuning window at its fixed size; our own
// start-up tone never read; each pluck's string and cents, within a cent of a reference measured against the tone file;
// Escape, Close, Ctrl+L, the context menu and the system menu; the device closed with the window; a microphone giving
// only zeros told, once; with no sound server, the missing device told in the window and on stderr; and the server
// killed while listening, told, and read again once it is back.

#include "Desktop.h"
#include "Faults.h"
#include "ListenLayout.h"
#include "OnWineDesktop.h"
#include "PlayChecks.h"
#include "Recording.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <numbers>

using namespace e2e;

namespace {

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

const QString kListen = QStringLiteral("Tonewick - Listen");
namespace listenLayout = tonewick::listen::layout;
// Where a control of the Listen window is, as read_accessible.exe prints it.
QString placeOf(const tonewick::layout::Control& c)
{
    return QStringLiteral("%1,%2,%3,%4").arg(c.left).arg(c.top).arg(c.width).arg(c.height);
}
// The Listen window's labels, at their places in its client area at 96 dpi.
const QString kStringPlace = placeOf(listenLayout::lblString), kMeterPlace = placeOf(listenLayout::picMeter),
              kCentsPlace = placeOf(listenLayout::lblCents), kHzPlace = placeOf(listenLayout::lblHz),
              kStatusPlace = placeOf(listenLayout::lblStatus), kNotePlace = placeOf(listenLayout::lblNote),
              kLevelPlace = placeOf(listenLayout::picLevel);
const QPoint kClose(listenLayout::cmdClose.left + listenLayout::cmdClose.width / 2,
                    listenLayout::cmdClose.top + listenLayout::cmdClose.height / 2);
const QSize kListenSize(listenLayout::kClientWidth, listenLayout::kClientHeight);
QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
// The faults' lines, as the listening core's table has them.
const QString kNoDevice = fromView(tonewick::listen::factsOf(tonewick::listen::Fault::NoDevice).line);
const QString kOnlySilence = fromView(tonewick::listen::factsOf(tonewick::listen::Fault::Silence).line);

// The pitch of samples [from, from + length) of a mono signal near `hz`: the
// peak of the Hann-windowed spectrum, found on a fine grid and narrowed by
// golden section. Independent of the program's detector.
double peakHz(const std::vector<float>& x, size_t from, size_t length, double hz, double rate)
{
    auto magnitude = [&](double f) {
        std::complex<double> sum = 0;
        const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi * f / rate);
        std::complex<double> turn = 1;
        for (size_t i = 0; i < length; ++i, turn *= step)
            sum += (0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (length - 1))) * double(x[from + i]) * turn;
        return std::abs(sum);
    };
    double best = hz, bestMagnitude = 0;
    for (double f = hz * 0.97; f <= hz * 1.03; f += 0.25)
        if (const double m = magnitude(f); m > bestMagnitude)
            best = f, bestMagnitude = m;
    double low = best - 0.25, high = best + 0.25;
    for (int i = 0; i < 40; ++i) {
        const double a = low + (high - low) * 0.382, b = low + (high - low) * 0.618;
        if (magnitude(a) > magnitude(b))
            high = b;
        else
            low = a;
    }
    return (low + high) / 2;
}

// A 16-bit PCM WAV file's channels mixed to mono; empty when it is not one.
std::vector<float> monoOf(const QString& path, int* rate)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    auto le = [&bytes](qsizetype at, int size) {
        quint32 value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | quint8(bytes[at + i]);
        return value;
    };
    int channels = 0, bits = 0;
    for (qsizetype at = 12; at + 8 <= bytes.size(); at += 8 + ((le(at + 4, 4) + 1) & ~1u)) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype size = std::min<qsizetype>(le(at + 4, 4), bytes.size() - at - 8);
        if (id == "fmt ") {
            channels = int(le(at + 10, 2));
            *rate = int(le(at + 12, 4));
            bits = int(le(at + 22, 2));
        } else if (id == "data" && channels > 0 && bits == 16) {
            std::vector<float> mono(size_t(size / 2 / channels));
            for (size_t i = 0; i < mono.size(); ++i)
                for (int c = 0; c < channels; ++c)
                    mono[i] += float(qint16(le(at + 8 + qsizetype(i * channels + c) * 2, 2))) / 32768 / channels;
            return mono;
        }
    }
    return {};
}

} // namespace

class tst_wine_listen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void options_data();
    void options();
    void listening();
    void strum();
    void noSoundServer();

private:
    bool startProgram(const QStringList& args, const QProcessEnvironment& environment);
    // The Listen window as a screen reader reads it: the name at each place.
    QMap<QString, QString> readListen();
    bool listenShown();
    bool waitFor(const std::function<bool()>& done, int timeoutMs);
    QString pluckFile(int note) const { return m_work + "/pluck" + QString::number(note) + ".wav"; }

    QString m_work, m_folder;
    QProcess m_app;
    Desktop m_tune, m_listen;
};

void tst_wine_listen::initTestCase()
{
    for (const char* tool : {"paplay", "pactl"})
        QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(), tool);
    QVERIFY2(!qEnvironmentVariableIsEmpty("WINEPREFIX"), "run through ctest: the Wine fixture sets WINEPREFIX");
    QVERIFY2(QFileInfo::exists(qEnvironmentVariable("TONEWICK_WINDOWS_READER")), "read_accessible.exe is not built");
    m_work = qEnvironmentVariable("TONEWICK_E2E_WORK_DIR", QDir::tempPath() + "/tonewick-wine-listen");
    m_folder = m_work + "/Tonewick";
    QDir(m_work).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder));
    // The program as shipped, its tones beside it.
    const QString built = QFileInfo(qEnvironmentVariable("TONEWICK_WINDOWS_EXE")).absolutePath();
    QVERIFY(QFile::copy(built + "/tonewick.exe", m_folder + "/tonewick.exe"));
    for (const char* tone : kToneFiles)
        QVERIFY2(QFile::copy(built + "/" + tone, m_folder + "/" + tone), tone);
    // The plucks: the rendered steel string's A4, 5 cents flat by its bend,
    // and the same resampled 265 cents lower, still at 48 kHz: G4, 70 cents
    // flat by the bend. (A file at another rate would change what the sound
    // server and Wine's prefix keep for later tests.)
    QFile steel(QStringLiteral(TONEWICK_PLUCKS_DIR "/steel-a4.wav"));
    QVERIFY2(steel.open(QIODevice::ReadOnly), qPrintable(steel.fileName()));
    const QByteArray wav = steel.readAll();
    QVERIFY(writeBytes(pluckFile(69), wav));
    int rate = 0;
    const std::vector<float> a4 = monoOf(pluckFile(69), &rate);
    QVERIFY(rate == 48000 && !a4.empty());
    const double step = std::exp2(-265.0 / 1200);
    QByteArray lowered = wav.left(44);
    for (double at = 0; at + 2 < double(a4.size()); at += step) {
        // Catmull-Rom between the samples either side.
        const size_t i = size_t(at);
        const double t = at - double(i), p0 = a4[i ? i - 1 : 0], p1 = a4[i], p2 = a4[i + 1], p3 = a4[i + 2];
        const double v = p1 + 0.5 * t * (p2 - p0 + t * (2 * p0 - 5 * p1 + 4 * p2 - p3 + t * (3 * (p1 - p2) + p3 - p0)));
        const qint16 sample = qint16(std::clamp(std::lround(v * 32768), -32768L, 32767L));
        lowered += char(sample & 0xff);
        lowered += char((sample >> 8) & 0xff);
    }
    const quint32 dataBytes = quint32(lowered.size() - 44);
    for (int i = 0; i < 4; ++i) {
        lowered[40 + i] = char(dataBytes >> (8 * i));       // the data chunk's size
        lowered[4 + i] = char((dataBytes + 36) >> (8 * i)); // the RIFF size
    }
    QVERIFY2(wav.mid(36, 4) == "data", "the pluck's header is not the plain 44 bytes");
    QVERIFY(writeBytes(pluckFile(67), lowered));
    // The sink's monitor is the microphone.
    QCOMPARE(QProcess::execute("pactl", {"set-default-source", "nul.monitor"}), 0);
}

void tst_wine_listen::cleanup()
{
    e2e::endWineRun(m_app, m_tune, nullptr);
    m_app.waitForFinished(5000);
}

bool tst_wine_listen::startProgram(const QStringList& args, const QProcessEnvironment& environment)
{
    m_app.setProcessEnvironment(environment);
    m_app.setWorkingDirectory(m_work);
    m_app.start(QStringLiteral("wine"), QStringList{m_folder + "/tonewick.exe"} + args);
    return m_app.waitForStarted(5000);
}

bool tst_wine_listen::waitFor(const std::function<bool()>& done, int timeoutMs)
{
    const double until = nowMs() + timeoutMs;
    while (!done()) {
        if (nowMs() > until)
            return false;
        QTest::qWait(100);
    }
    return true;
}

QMap<QString, QString> tst_wine_listen::readListen()
{
    QProcess reader;
    reader.start(QStringLiteral("wine"), {qEnvironmentVariable("TONEWICK_WINDOWS_READER"), kListen});
    if (!reader.waitForFinished(20000))
        reader.kill();
    QMap<QString, QString> byPlace;
    const QString out = QString::fromUtf8(reader.readAllStandardOutput());
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        if (fields.size() == 4)
            byPlace[fields[0]] = fields[3];
    }
    qInfo().noquote() << "read:" << byPlace.value(kStringPlace) << "|" << byPlace.value(kCentsPlace) << "|"
                      << byPlace.value(kHzPlace) << "|" << byPlace.value(kStatusPlace);
    return byPlace;
}

bool tst_wine_listen::listenShown()
{
    QProcess search;
    search.start("xdotool", {"search", "--onlyvisible", "--name", "^" + kListen + "$"});
    search.waitForFinished(5000);
    return !search.readAllStandardOutput().trimmed().isEmpty();
}

void tst_wine_listen::options_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // the start of stdout
    QTest::addColumn<QString>("err"); // the whole of stderr
    QTest::newRow("--help") << "--help" << 0 << "Usage: tonewick [options]\n" << "";
    QTest::newRow("--version") << "--version" << 0 << "tonewick " TONEWICK_VERSION "\n" << "";
    QTest::newRow("unknown") << "--bogus" << 2 << ""
                             << "tonewick: Unknown option 'bogus'. Usage: tonewick [--listen] [--help] [--version]\n";
}

void tst_wine_listen::options()
{
    QFETCH(QString, option);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QVERIFY(startProgram({option}, QProcessEnvironment::systemEnvironment()));
    QVERIFY2(m_app.waitForFinished(20000), "the program opened its window rather than answering");
    QCOMPARE(m_app.exitCode(), status);
    const QString said = QString::fromUtf8(m_app.readAllStandardOutput());
    QCOMPARE(said.left(out.size()), out);
    QVERIFY2(out.isEmpty() || said.count('\n') >= 1, qPrintable(said));
    QCOMPARE(QString::fromUtf8(m_app.readAllStandardError()), err);
}

#define VERIFY_OK(desk, expr) QVERIFY2((expr), qPrintable((desk).lastError()))
void tst_wine_listen::listening()
{
    // The plucks, and their references against the tone file of their string.
    // The soundfont's steel A4 holds its pitch within a quarter cent from 0.2
    // s on; its nylon string and its other notes glide by several cents, and
    // a reading could not be judged against one reference.
    struct Pluck {
        int note;
        double bend;
        int string;
        const char* file;
        const char* heard; // the note named
        bool chosen;       // its string's button pressed first
    };
    const Pluck plucks[] = {
        // A few cents flat, as the soundfont has it: near the A's tone, read
        // as the A's with no string chosen.
        {69, -5, 0, "a.wav", "Note A4", false},
        // 70 cents flat, far from every tone: read against the G once its
        // button was pressed and its tone has ended, beyond the scale.
        {67, -70, 3, "g.wav", "Note F#4", true},
    };
    const QString names[] = {"1st - A", "2nd - E", "3rd - C", "4th - G"};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QVERIFY(startProgram({"--listen"}, environment));
    QString error;
    QVERIFY2(m_tune.findWindow(0, kCaption, 30000, &error), qPrintable(error));
    const double windowMs = nowMs();
    QVERIFY2(m_listen.findWindow(0, kListen, 10000, &error), qPrintable(error));

    // Fixed, beside the tuning window, clear of it.
    QCOMPARE(m_listen.geometry().size(), kListenSize);
    QSize minimum, maximum;
    VERIFY_OK(m_listen, m_listen.sizeHints(&minimum, &maximum));
    QCOMPARE(minimum, kListenSize);
    QCOMPARE(maximum, kListenSize);
    QVERIFY2(m_listen.geometry().left() > m_tune.geometry().right()
                 && m_listen.geometry().left() < m_tune.geometry().right() + 40,
             "the Listen window is not beside the tuning window");

    // The start-up tone, our own, about 3 s after the window: the window says
    // so while it plays, and nothing of it is read once it has ended.
    QTest::qWait(static_cast<int>(windowMs + 3000 - nowMs()));
    QMap<QString, QString> read;
    QVERIFY2(waitFor([&] { return (read = readListen()).value(kStatusPlace) == "Playing 1st - A"; }, 5000),
             qPrintable(read.value(kStatusPlace)));
    QVERIFY(waitFor([&] { return (read = readListen()).value(kStatusPlace) != "Playing 1st - A"; }, 10000));
    QCOMPARE(read.value(kStringPlace), QString());
    QVERIFY2(read.value(kStatusPlace) == "Pluck a string" || read.value(kStatusPlace) == kOnlySilence,
             qPrintable(read.value(kStatusPlace)));

    for (size_t i = 0; i < std::size(plucks); ++i) {
        const Pluck& p = plucks[i];
        QTest::qWait(1500); // a held reading has gone
        int rate = 0, toneRate = 0;
        const std::vector<float> pluck = monoOf(pluckFile(p.note), &rate);
        const std::vector<float> tone = monoOf(m_folder + "/" + p.file, &toneRate);
        QVERIFY(!pluck.empty() && !tone.empty());
        size_t onset = 0;
        while (onset < pluck.size() && std::fabs(pluck[onset]) < 0.03f)
            ++onset;
        const double nominal = 440 * std::exp2((p.note - 69 + p.bend / 100) / 12);
        // The steady part of the pluck, and the middle of the tone file.
        const double hz = peakHz(pluck, onset + rate * 3 / 10, rate, nominal, rate);
        const double target = peakHz(tone, tone.size() / 4, tone.size() / 2, nominal * std::exp2(-p.bend / 1200),
                                     toneRate);
        const double cents = 1200 * std::log2(hz / target);
        qInfo().noquote() << QStringLiteral("pluck %1: %2 Hz, %3 cents from its tone file's %4 Hz")
                                 .arg(names[p.string])
                                 .arg(hz, 0, 'f', 3)
                                 .arg(cents, 0, 'f', 2)
                                 .arg(target, 0, 'f', 3);

        if (p.chosen) {
            // One play (Repeat Play off): its dot stays lit once it has ended.
            VERIFY_OK(m_tune, m_tune.click(kRepeatBox));
            VERIFY_OK(m_tune, m_tune.click(stringButton(p.string)));
            const QString playing = "Playing " + names[p.string];
            QVERIFY2(waitFor([&] { return (read = readListen()).value(kStatusPlace) == playing; }, 5000),
                     qPrintable(read.value(kStatusPlace)));
            QVERIFY(waitFor([&] { return (read = readListen()).value(kStatusPlace) != playing; }, 10000));
        }
        QProcess play;
        play.start("paplay", {"-d", "nul", pluckFile(p.note)});
        QVERIFY(play.waitForStarted(5000));
        QTest::qWait(700);
        read = readListen();
        QCOMPARE(read.value(kStringPlace), names[p.string]);
        const QString centsText = read.value(kCentsPlace);
        QVERIFY2(centsText.endsWith(" cents"), qPrintable(centsText));
        const double shown = centsText.chopped(6).toDouble();
        QVERIFY2(std::fabs(shown - cents) <= 1.0,
                 qPrintable(QStringLiteral("shown %1 cents, reference %2").arg(centsText).arg(cents, 0, 'f', 2)));
        const QString hzText = read.value(kHzPlace);
        QVERIFY2(hzText.endsWith(" Hz") && std::fabs(hzText.chopped(3).toDouble() - hz) <= hz * 0.001,
                 qPrintable(hzText));
        // The way to turn, whenever it is out of tune; the note heard.
        const QString status = std::fabs(cents) <= 3 ? "In tune" : cents < 0 ? "Tune up" : "Tune down";
        QCOMPARE(read.value(kStatusPlace), status);
        QCOMPARE(read.value(kNotePlace), QString::fromLatin1(p.heard));
        // The level's bar says the pluck's level, in whole dB, after its name.
        const QString levelName = fromView(listenLayout::lblLevel.caption) + ": ";
        const QString levelSaid = read.value(kLevelPlace);
        bool whole = false;
        const int db = levelSaid.startsWith(levelName) && levelSaid.endsWith(" dB")
            ? levelSaid.mid(levelName.size()).chopped(3).toInt(&whole)
            : 0;
        QVERIFY2(whole && db > listenLayout::kLevelLowest && db <= 0, qPrintable(levelSaid));
        play.waitForFinished(10000);
    }

    // Escape closes it, and the device with it; the tuning window was last
    // clicked, so the Listen window is clicked to the front first.
    VERIFY_OK(m_listen, m_listen.click(QPoint(listenLayout::picMeter.left + 4, listenLayout::picMeter.top + 4)));
    VERIFY_OK(m_listen, m_listen.focus());
    VERIFY_OK(m_listen, m_listen.key({"Escape"}));
    QVERIFY2(waitFor([this] { return !listenShown(); }, 5000), "Escape left the Listen window open");
    QByteArray outputs;
    QVERIFY(waitFor(
        [&outputs] {
            QProcess p;
            p.start("pactl", {"list", "short", "source-outputs"});
            p.waitForFinished(5000);
            outputs = p.readAllStandardOutput().trimmed();
            return outputs.isEmpty();
        },
        3000));

    // Open again by each way; its Close button and Escape close it.
    struct Way {
        const char* name;
        QStringList keys;
    };
    const Way ways[] = {
        {"the context menu (Shift+F10)", {"shift+F10", "l"}},
        {"the system menu (Alt+Space)", {"alt+space", "l"}},
    };
    for (const Way& way : ways) {
        VERIFY_OK(m_tune, m_tune.focus());
        VERIFY_OK(m_tune, m_tune.key(way.keys));
        QVERIFY2(m_listen.findWindow(0, kListen, 5000, &error), way.name);
        VERIFY_OK(m_listen, m_listen.click(kClose));
        QVERIFY2(waitFor([this] { return !listenShown(); }, 5000), "Close left the Listen window open");
    }

    // Ctrl+L; with nothing played, the device gives only zeros, which is
    // told once, in the window and on stderr.
    VERIFY_OK(m_tune, m_tune.focus());
    VERIFY_OK(m_tune, m_tune.key({"ctrl+l"}));
    QVERIFY2(m_listen.findWindow(0, kListen, 5000, &error), qPrintable(error));
    const QString before = QString::fromUtf8(m_app.readAllStandardError());
    QTest::qWait(4500);
    read = readListen();
    QCOMPARE(read.value(kStatusPlace), kOnlySilence);
    // The meter's name, what a screen reader was told.
    QCOMPARE(read.value(kMeterPlace), kOnlySilence);
    QTest::qWait(1000);
    const QString said = QString::fromUtf8(m_app.readAllStandardError());
    QCOMPARE(said.count(kOnlySilence), 1);

    // Closing the tuning window ends the program, Listen open or not.
    VERIFY_OK(m_tune, m_tune.close());
    QVERIFY2(m_app.waitForFinished(10000), "the program went on after the tuning window was closed");
    QCOMPARE(m_app.exitCode(), 0);
}

// A committed strum (tests/strums), its 3rd string damped, played into the
// sink: the window shows a row for each string, each read by a screen reader
// with its cents within a cent of the string's reference (tests/strums/
// README.md) against its tone file, the way to turn, and the damped string
// marked not heard; the sentence told ends with it.
void tst_wine_listen::strum()
{
    const QString file = QStringLiteral("up-steel-damped.wav");
    // The references: each string's Hz over the stretches after the last
    // onset, averaged (this strum's strings hold within a tenth of a cent).
    std::map<int, double> references;
    QFile readme(QStringLiteral(TONEWICK_STRUMS_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    for (const QString& line : QString::fromUtf8(readme.readAll()).split('\n')) {
        QStringList cells = line.split('|');
        if (cells.size() != 9 || cells[1].trimmed() != "`" + file + "`")
            continue;
        double sum = 0;
        for (int k = 4; k < 8; ++k)
            sum += cells[k].trimmed().toDouble();
        references[cells[2].trimmed().toInt() - 1] = sum / 4;
    }
    QCOMPARE(references.size(), size_t(3));
    const char* tones[] = {"a.wav", "e.wav", "c.wav", "g.wav"};
    const double equal[] = {440.0, 329.628, 261.626, 391.995};
    const QString names[] = {"1st - A", "2nd - E", "3rd - C", "4th - G"};

    QVERIFY(startProgram({"--listen"}, QProcessEnvironment::systemEnvironment()));
    QString error;
    QVERIFY2(m_tune.findWindow(0, kCaption, 30000, &error), qPrintable(error));
    const double windowMs = nowMs();
    QVERIFY2(m_listen.findWindow(0, kListen, 10000, &error), qPrintable(error));
    // The start-up tone first.
    QTest::qWait(static_cast<int>(windowMs + 3000 - nowMs()));
    QMap<QString, QString> read;
    QVERIFY(waitFor([&] { return (read = readListen()).value(kStatusPlace) == "Playing 1st - A"; }, 5000));
    QVERIFY(waitFor([&] { return (read = readListen()).value(kStatusPlace) != "Playing 1st - A"; }, 10000));
    QTest::qWait(1500);

    QProcess play;
    play.start("paplay", {"-d", "nul", QStringLiteral(TONEWICK_STRUMS_DIR "/") + file});
    QVERIFY(play.waitForStarted(5000));
    QTest::qWait(700);
    read = readListen();
    for (int i = 0; i < 4; ++i) {
        const tonewick::layout::Control& c = listenLayout::lblStrumRows[size_t(i)];
        const QString row = read.value(QStringLiteral("%1,%2,%3,%4").arg(c.left).arg(c.top).arg(c.width).arg(c.height));
        qInfo().noquote() << "row:" << row;
        if (!references.count(i)) {
            QCOMPARE(row, names[i] + ": not heard");
            continue;
        }
        int toneRate = 0;
        const std::vector<float> tone = monoOf(m_folder + "/" + tones[i], &toneRate);
        QVERIFY(!tone.empty());
        const double target = peakHz(tone, tone.size() / 4, tone.size() / 2, equal[i], toneRate);
        const double cents = 1200 * std::log2(references[i] / target);
        QVERIFY2(row.startsWith(names[i] + ": ") && row.contains(" cents, "), qPrintable(row));
        const QString rest = row.mid(names[i].size() + 2);
        const double shown = rest.section(' ', 0, 0).toDouble();
        QVERIFY2(std::fabs(shown - cents) <= 1.0,
                 qPrintable(QStringLiteral("%1: reference %2 cents").arg(row).arg(cents, 0, 'f', 2)));
        const QString way = std::fabs(shown) <= 3 ? "In tune" : shown < 0 ? "Tune up" : "Tune down";
        QCOMPARE(rest.section(", ", 1), way);
    }
    // What a screen reader was told: the strum's sentence, the damped string last.
    const QString told = read.value(kMeterPlace);
    QVERIFY2(told.endsWith("; 3rd not heard"), qPrintable(told));
    play.waitForFinished(10000);
    VERIFY_OK(m_tune, m_tune.close());
    QVERIFY2(m_app.waitForFinished(10000), "the program went on after the tuning window was closed");
}

void tst_wine_listen::noSoundServer()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PULSE_SERVER", "unix:" + m_work + "/no-server");
    QVERIFY(startProgram({"--listen"}, environment));
    QString error;
    QVERIFY2(m_tune.findWindow(0, kCaption, 30000, &error), qPrintable(error));
    QVERIFY2(m_listen.findWindow(0, kListen, 10000, &error), qPrintable(error));
    QTest::qWait(2000); // tried again meanwhile, without a word
    const QMap<QString, QString> read = readListen();
    QCOMPARE(read.value(kStatusPlace), kNoDevice);
    QCOMPARE(read.value(kStringPlace), QString());
    VERIFY_OK(m_tune, m_tune.close());
    QVERIFY2(m_app.waitForFinished(10000), "the program went on after the tuning window was closed");
    const QString said = QString::fromUtf8(m_app.readAllStandardError());
    QCOMPARE(said.count("tonewick: " + kNoDevice), 1);
}

int main(int argc, char* argv[])
{
    return e2e::runOnWineDesktop<tst_wine_listen>(argc, argv, "TONEWICK_WINDOWS_EXE");
}

#include "tst_wine_listen.moc"
