// Hostile tone files through the running program: each file lies as a.wav
// beside its own copy of tonewick, started on the offscreen platform, whose
// start-up tick plays it. ALSA's default device is the file plugin, so what
// the program played can be read back. All copies run side by side, so the
// start-up wait is paid once.

#include "CapturedOutput.h"
#include "HostileFiles.h"
#include "ProcessFiles.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <map>
#include <memory>

using namespace tonewick;
using namespace tonewick::testing;

namespace {

// A "Name: value kB" line of /proc/<pid>/status, in kB.
qint64 statusKilobytes(qint64 pid, const char* name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Bytes process pid has read so far, by any read call.
qint64 bytesRead(qint64 pid)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// User and system time the process has used, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which may hold spaces: state is the
    // first, utime the 12th and stime the 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

struct Run {
    Expect expect;
    std::int64_t frames;
    QString folder;
    QString tone;
    QString played;
    std::unique_ptr<QProcess> process;
};

} // namespace

class TestHostileProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void playsTheDefaultSoundOrTheDecodablePart_data();
    void playsTheDefaultSoundOrTheDecodablePart();
    void aLongFileStreamsInBoundedMemory();
    void everyCopyIsIdleAfterItsPlay();

private:
    bool start(const QString& name, Expect expect, std::int64_t frames,
               const std::function<bool(const QString&)>& make);

    QTemporaryDir dir_;
    std::map<QString, Run> runs_;
};

bool TestHostileProgram::start(const QString& name, Expect expect, std::int64_t frames,
                               const std::function<bool(const QString&)>& make)
{
    Run run{expect, frames, dir_.filePath(QString::number(runs_.size())), {}, {}, {}};
    run.tone = run.folder + "/a.wav";
    // Nothing is kept of a genuinely long sound: it would be gigabytes.
    run.played = expect == Expect::PlaysOn ? QStringLiteral("/dev/null") : run.folder + "/played.raw";
    const QString home = run.folder + "/home";
    const QString program = run.folder + "/tonewick";
    if (!QDir().mkpath(home) || !make(run.tone))
        return false;
    // The program finds its tones beside its own resolved path, so each run
    // gets its own copy (a hard link where the file system allows).
    if (::link(TONEWICK_EXECUTABLE, QFile::encodeName(program).constData()) != 0
        && !QFile::copy(QStringLiteral(TONEWICK_EXECUTABLE), program))
        return false;
    // And beside it the sound modules, which it loads from there.
    if (!QFile::link(QStringLiteral(TONEWICK_SOUND_MODULES),
                     run.folder + "/" + QFileInfo(QStringLiteral(TONEWICK_SOUND_MODULES)).fileName()))
        return false;
    if (!writeCaptureConfig(home, run.played))
        return false;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.filePath("xdg"));
    environment.remove(QStringLiteral("ALSA_CONFIG_PATH"));
    run.process = std::make_unique<QProcess>();
    run.process->setProcessEnvironment(environment);
    run.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.process->setStandardOutputFile(QProcess::nullDevice());
    run.process->start(program, {});
    if (!run.process->waitForStarted())
        return false;
    runs_.emplace(name, std::move(run));
    return true;
}

void TestHostileProgram::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY(QDir().mkpath(dir_.filePath("xdg")));
    QFile::setPermissions(dir_.filePath("xdg"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The measure of memory: the program playing its default sound for a
    // file that is simply missing.
    QVERIFY(start(QStringLiteral("missing"), Expect::DefaultSound, 0, [](const QString&) { return true; }));
    for (const HostileFile& file : hostileFiles())
        QVERIFY2(start(QString::fromLatin1(file.name), file.expect, file.frames, file.make), file.name);
}

void TestHostileProgram::cleanupTestCase()
{
    for (auto& [name, run] : runs_) {
        run.process->kill();
        run.process->waitForFinished();
    }
}

void TestHostileProgram::playsTheDefaultSoundOrTheDecodablePart_data()
{
    QTest::addColumn<QString>("name");
    for (const auto& [name, run] : runs_) {
        if (run.expect != Expect::PlaysOn)
            QTest::newRow(qPrintable(name)) << name;
    }
}

void TestHostileProgram::playsTheDefaultSoundOrTheDecodablePart()
{
    QFETCH(QString, name);
    Run& run = runs_.at(name);
    const qint64 pid = run.process->processId();
    // The start-up tick comes 3 s after start; the play is over once the
    // file plugin has closed its output.
    QTRY_VERIFY_WITH_TIMEOUT(playedAndClosed(pid, run.played), 30000);
    QCOMPARE(run.process->state(), QProcess::Running);

    const std::vector<float> expected = run.expect == Expect::DefaultSound ? defaultSoundSamples()
                                                                           : referenceSamples(run.folder, run.frames);
    const std::vector<float> played = capturedSamples(run.played);
    QCOMPARE(played.size(), expected.size());
    QVERIFY(played == expected);

    const qint64 peak = statusKilobytes(pid, "VmHWM:");
    const qint64 baseline = statusKilobytes(runs_.at(QStringLiteral("missing")).process->processId(), "VmHWM:");
    QVERIFY(peak > 0 && baseline > 0);
    QVERIFY2(peak - baseline < 32 * 1024,
             qPrintable(QStringLiteral("peak memory %1 KB against %2 KB").arg(peak).arg(baseline)));
}

void TestHostileProgram::aLongFileStreamsInBoundedMemory()
{
    for (auto& [name, run] : runs_) {
        if (run.expect != Expect::PlaysOn)
            continue;
        const qint64 pid = run.process->processId();
        QTRY_VERIFY_WITH_TIMEOUT(openDescriptor(pid, run.tone) >= 0, 30000);
        const qint64 read = bytesRead(pid);
        const qint64 memory = statusKilobytes(pid, "VmRSS:");
        QTest::qWait(1000);
        QCOMPARE(run.process->state(), QProcess::Running);
        const qint64 laterRead = bytesRead(pid);
        const qint64 laterMemory = statusKilobytes(pid, "VmRSS:");
        std::printf("    %s: read %.1f MB in 1 s, resident memory %+lld KB\n", qPrintable(name),
                    (laterRead - read) / 1e6, laterMemory - memory);
        QVERIFY2(laterRead > read, "the file is not being read");
        QVERIFY2(laterMemory - memory < 8 * 1024, "memory grows as the file plays");
    }
}

void TestHostileProgram::everyCopyIsIdleAfterItsPlay()
{
    // A window that waits in its event loop uses no processor time.
    std::map<QString, qint64> before;
    for (const auto& [name, run] : runs_) {
        if (run.expect != Expect::PlaysOn)
            before[name] = cpuTicks(run.process->processId());
    }
    QTest::qWait(500);
    for (const auto& [name, ticks] : before) {
        const Run& run = runs_.at(name);
        QVERIFY2(run.process->state() == QProcess::Running, qPrintable(name));
        const qint64 used = cpuTicks(run.process->processId()) - ticks;
        QVERIFY2(used <= 2, qPrintable(QStringLiteral("%1 used %2 ticks while idle").arg(name).arg(used)));
    }
}

QTEST_GUILESS_MAIN(TestHostileProgram)
#include "test_hostile_program.moc"
