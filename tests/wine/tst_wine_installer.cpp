// The Windows installer under Wine, as a user meets it, in the tests' private
// prefix: a silent install, its Start-menu entry and Add/Remove Programs entry,
// the installed program started from that entry (its window, and its start-up
// tone recorded from the private sound server), a second install over the
// first, a silent uninstall that leaves a file of the user's behind, and a
// copy moved to a folder given with /D=, whose uninstall removes that folder,
// and an uninstall or install over it refused while the copy is in use. Each
// slot sets up what it needs; those that only look share one fresh install.
// What the registry and the shortcut hold is read through the system's own
// calls, by inspect_install.exe of the Windows build.

#include "Bytes.h"
#include "Desktop.h"
#include "OnWineDesktop.h"
#include "PlayChecks.h"
#include "Product.h"
#include "Recording.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cmath>

using namespace e2e;
using tonewick::bytes::readLe;

namespace {

// A step under Wine is waited for to its end, without a limit of its own: on
// a loaded machine an install has taken over a minute, and a limit that
// guesses fails a step that would have finished. A hang is ended by the
// test's TIMEOUT (tests/wine/CMakeLists.txt).
constexpr int kNoLimit = -1;

const QString kInstalledDir = QStringLiteral("C:\\Program Files\\" TONEWICK_WINDOWS_FOLDER);
const QString kProgram = kInstalledDir + QStringLiteral("\\tonewick.exe");
const QString kUninstaller = kInstalledDir + QStringLiteral("\\Uninstall.exe");
// A folder given with /D=, with spaces and outside Program Files.
const QString kElsewhere = QStringLiteral("C:\\Tuning tools\\Tonewick");
const QString kShortcut = QStringLiteral(
    "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\" TONEWICK_PRODUCT_NAME ".lnk");
// The Add/Remove Programs entry, in the 64-bit view.
const QString kEntryKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" TONEWICK_APP_ID);
const QString kUserFile = QStringLiteral("my tuning notes.txt");
const QStringList kInstalledFiles = QStringList{"tonewick.exe", "tonewick-pitch.exe"}
    + QStringList(kToneFiles.begin(), kToneFiles.end());
// The shipped first string, A4.
constexpr double kA4Hz = 440;

QString workDir()
{
    return qEnvironmentVariable("TONEWICK_E2E_WORK_DIR", QDir::tempPath() + "/tonewick-wine-installer");
}

QString prefix()
{
    return qEnvironmentVariable("WINEPREFIX");
}

// Where a path on the prefix's drive C: lies here.
QString hostPath(const QString& windows)
{
    return prefix() + "/drive_c/" + QString(windows).mid(3).replace('\\', '/');
}

// What an install left, as the system itself reports it: read by
// inspect_install.exe (built by the Windows tree) in one run.
struct InstalledState {
    QString text;                 // all of it, as printed: equal texts, equal states
    QStringList entries;          // Uninstall keys in either view named after the product
    QMap<QString, QString> entry; // the values of kEntryKey, 64-bit view
    QString shortcutTarget, shortcutWorkingDir;
};

QString inspector()
{
    return qEnvironmentVariable("TONEWICK_WINDOWS_INSPECTOR");
}

bool readInstalledState(InstalledState* state, QString* error)
{
    QProcess p;
    p.start(QStringLiteral("wine"),
            {inspector(), "state", kEntryKey, QStringLiteral(TONEWICK_PRODUCT_NAME), kShortcut});
    if (!p.waitForFinished(kNoLimit) || p.exitCode() != 0) {
        *error = "inspect_install.exe failed: " + QString::fromUtf8(p.readAllStandardError());
        return false;
    }
    *state = {};
    state->text = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString& line : state->text.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split('\t');
        if (f[0] == "entry" && f.size() == 2)
            state->entries << f[1];
        else if (f[0] == "value" && f.size() == 3)
            state->entry[f[1]] = f[2];
        else if (f[0] == "target" && f.size() == 2)
            state->shortcutTarget = f[1];
        else if (f[0] == "workdir" && f.size() == 2)
            state->shortcutWorkingDir = f[1];
    }
    return true;
}

// The keys, in either view, whose DisplayName is the product's.
QStringList entriesOfTheProduct()
{
    InstalledState state;
    QString error;
    if (!readInstalledState(&state, &error))
        qWarning().noquote() << error;
    return state.entries;
}

// Runs a Windows program in the prefix and waits until all it started has
// ended: an installer and an uninstaller return before their work is done.
bool runToTheEnd(const QStringList& wineArgs, QString* error)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("wine"), wineArgs);
    if (!p.waitForFinished(kNoLimit) || p.exitCode() != 0) {
        *error = QStringLiteral("wine %1 failed (exit %2): %3")
                     .arg(wineArgs.join(' '))
                     .arg(p.exitCode())
                     .arg(QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    if (QProcess::execute(QStringLiteral("wineserver"), {QStringLiteral("-w")}) != 0) {
        *error = "wineserver -w failed";
        return false;
    }
    return true;
}

// Runs an installer with /D=: NSIS takes the rest of the command line as the
// folder, unquoted, spaces and all, which wine would quote as one argument.
bool installToTheEnd(const QString& installer, const QString& folder, QString* error)
{
    const QString line = "Z:" + QString(installer).replace('/', '\\') + " /S /D=" + folder;
    return runToTheEnd({"cmd", "/c", line}, error);
}

// Every file below a folder of drive C:, by its name there. Not following
// links: the prefix's user folders lead back into $HOME.
QStringList filesBelow(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(dir).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Runs a command line in the prefix as the system runs one (CreateProcess),
// through inspect_install.exe, and gives its exit status; -1 when it could
// not be run. Only what that process does is waited for.
int runCommandLine(const QString& commandLine, QString* error)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("wine"), {inspector(), "run", commandLine});
    if (!p.waitForFinished(kNoLimit) || p.exitStatus() != QProcess::NormalExit) {
        *error = "could not run " + commandLine + ": " + QString::fromLocal8Bit(p.readAll());
        return -1;
    }
    return p.exitCode();
}

// A copy's installed files, each by its name and a digest of its bytes.
QStringList filesWithDigests(const QString& dir)
{
    QStringList files;
    for (const QString& name : filesBelow(dir)) {
        QFile f(dir + "/" + name);
        const QByteArray digest = f.open(QIODevice::ReadOnly)
            ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex().left(16)
            : QByteArray("unreadable");
        files << name + ' ' + QString::fromLatin1(digest);
    }
    return files;
}

// Keeps an installed copy in use: its program running, or one of its files
// held open by another program, sharing nothing or everything.
class InUse {
public:
    ~InUse()
    {
        if (m_process.state() != QProcess::NotRunning) {
            QString ignored;
            release(&ignored);
        }
    }

    bool runProgram(QString* error)
    {
        m_process.setProgram(QStringLiteral("wine"));
        m_process.setArguments({kProgram});
        m_process.setWorkingDirectory(QDir::tempPath());
        m_process.start();
        m_program = true;
        return m_desk.findWindow(0, kCaption, 30000, error);
    }

    bool holdFile(const QString& windowsPath, bool shared, QString* error)
    {
        QStringList args{inspector(), "hold", windowsPath};
        if (shared)
            args << "shared";
        m_process.start(QStringLiteral("wine"), args);
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(30000)) {
                *error = "could not hold " + windowsPath + ": "
                    + QString::fromLocal8Bit(m_process.readAllStandardError());
                return false;
            }
        return m_process.readLine().trimmed() == "held";
    }

    // Closes the program as its close box does, or lets go of the file, and
    // waits until that process has ended.
    bool release(QString* error)
    {
        if (!m_program) {
            m_process.closeWriteChannel();
        } else if (!m_desk.close()) {
            *error = m_desk.lastError();
            return false;
        }
        if (!m_process.waitForFinished(30000)) {
            *error = "what kept the copy in use did not end";
            m_process.kill();
            return false;
        }
        return true;
    }

private:
    QProcess m_process;
    Desktop m_desk;
    bool m_program = false;
};

// The installed program started as from the Start menu, through its entry:
// its window opens, and is closed again.
bool startsFromTheShortcut(QString* error)
{
    QProcess start;
    start.setProcessChannelMode(QProcess::MergedChannels);
    start.setWorkingDirectory(QDir::tempPath());
    start.start(QStringLiteral("wine"), {"start", kShortcut});
    if (!start.waitForFinished(30000) || start.exitCode() != 0) {
        *error = "wine start " + kShortcut + " failed: " + QString::fromLocal8Bit(start.readAll());
        return false;
    }
    Desktop desk;
    if (!desk.findWindow(0, kCaption, 30000, error))
        return false;
    if (!desk.close()) {
        *error = desk.lastError();
        return false;
    }
    if (QProcess::execute(QStringLiteral("wineserver"), {QStringLiteral("-w")}) != 0) {
        *error = "wineserver -w failed";
        return false;
    }
    return true;
}

// How a row uninstalls or installs: the uninstaller run in place (_?=), as an
// upgrade runs it, waited for with its status; the entry's quiet uninstall
// command, whose uninstaller copies itself away and runs on from there; the
// installer run silently over the copy.
enum class Action { UninstallInPlace, UninstallAsTheEntrySays, Install };

} // namespace

Q_DECLARE_METATYPE(Action)

class tst_wine_installer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void installerIs64Bit();
    void silentInstall();
    void startMenuEntry();
    void addRemoveEntry_data();
    void addRemoveEntry();
    void estimatedSize();
    void installedProgramStarts();
    void installingAgainLeavesOneCopy();
    void silentUninstall();
    void uninstallWithAFileGone_data();
    void uninstallWithAFileGone();
    void movingToAnotherFolder();
    void refusedWhileInUse_data();
    void refusedWhileInUse();

private:
    void removeAnyCopy();
    bool freshInstall(QString* error);
    bool uninstallQuietly(QString* error);

    QString m_installer;
    // Whether the prefix holds a fresh silent install, untouched since, which
    // the slots that only look at it share. A slot that changes the install
    // clears it first, so that one failing leaves the next to install anew.
    bool m_fresh = false;
};

void tst_wine_installer::initTestCase()
{
    QVERIFY2(!prefix().isEmpty(), "run through ctest: the Wine fixture sets WINEPREFIX");
    QVERIFY2(!QStandardPaths::findExecutable("parecord").isEmpty(),
             "parecord is missing (Debian package pulseaudio-utils)");
    m_installer = qEnvironmentVariable("TONEWICK_WINDOWS_INSTALLER");
    QVERIFY2(QFileInfo::exists(inspector()),
             qPrintable(inspector() + " is not built (cmake --build --preset windows)"));
    QVERIFY(QDir().mkpath(workDir()));
    removeAnyCopy();
}

void tst_wine_installer::cleanupTestCase()
{
    QProcess::execute(QStringLiteral("wineserver"), {QStringLiteral("-k")});
    removeAnyCopy();
}

// What an earlier run or slot that failed half-way may have left in the
// shared prefix.
void tst_wine_installer::removeAnyCopy()
{
    m_fresh = false;
    for (const QString& dir : {kInstalledDir, kElsewhere})
        QDir(hostPath(dir)).removeRecursively();
    QDir().rmdir(QFileInfo(hostPath(kElsewhere)).path());
    QFile::remove(hostPath(kShortcut));
    // In either view: a 32-bit one by its Wow6432Node path.
    for (const QString& key : entriesOfTheProduct()) {
        QString error;
        if (!runToTheEnd({"reg", "delete", "HKLM\\" + key, "/reg:64", "/f"}, &error))
            qWarning().noquote() << error;
    }
}

// A silent install on a prefix with no copy, unless the last one is still
// untouched.
bool tst_wine_installer::freshInstall(QString* error)
{
    if (m_fresh)
        return true;
    removeAnyCopy();
    m_fresh = runToTheEnd({m_installer, "/S"}, error);
    return m_fresh;
}

void tst_wine_installer::installerIs64Bit()
{
    QFile f(m_installer);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable("cannot read " + m_installer));
    const QByteArray b = f.read(4096);
    QCOMPARE(b.left(2), QByteArray("MZ"));
    const int64_t pe = readLe(b, 0x3c, 4);
    QCOMPARE(b.mid(pe, 4), QByteArray("PE\0\0", 4));
    QCOMPARE(readLe(b, pe + 4, 2), 0x8664u); // machine: x86-64
    QCOMPARE(readLe(b, pe + 24, 2), 0x20bu); // optional header: PE32+
}

void tst_wine_installer::silentInstall()
{
    QString error;
    QVERIFY2(freshInstall(&error), qPrintable(error));
    const QStringList files = filesBelow(hostPath(kInstalledDir));
    for (const QString& name : kInstalledFiles)
        QVERIFY2(files.contains(name), qPrintable("installed: " + files.join(", ")));
    QVERIFY2(!QFileInfo::exists(hostPath("C:\\Program Files (x86)\\" TONEWICK_WINDOWS_FOLDER)),
             "installed in the 32-bit Program Files");
}

void tst_wine_installer::startMenuEntry()
{
    QString error;
    QVERIFY2(freshInstall(&error), qPrintable(error));
    InstalledState state;
    QVERIFY2(readInstalledState(&state, &error), qPrintable(error));
    QVERIFY2(QFileInfo::exists(hostPath(kShortcut)), qPrintable("no Start-menu entry at " + kShortcut));
    QCOMPARE(state.shortcutTarget, kProgram);
    QCOMPARE(state.shortcutWorkingDir, kInstalledDir);
}

void tst_wine_installer::addRemoveEntry_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("name") << "DisplayName" << QStringLiteral(TONEWICK_PRODUCT_NAME);
    QTest::newRow("version") << "DisplayVersion" << QStringLiteral(TONEWICK_VERSION);
    QTest::newRow("icon") << "DisplayIcon" << kProgram;
    QTest::newRow("uninstall") << "UninstallString" << '"' + kUninstaller + '"';
    QTest::newRow("quiet uninstall") << "QuietUninstallString" << '"' + kUninstaller + "\" /S";
    QTest::newRow("no modify") << "NoModify"
                               << "1";
    QTest::newRow("no repair") << "NoRepair"
                               << "1";
}

void tst_wine_installer::addRemoveEntry()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QString error;
    QVERIFY2(freshInstall(&error), qPrintable(error));
    InstalledState state;
    QVERIFY2(readInstalledState(&state, &error), qPrintable(error));
    QVERIFY2(!state.entry.isEmpty(), qPrintable("no key " + kEntryKey + " in the 64-bit view"));
    QCOMPARE(state.entry.value(value), expected);
}

void tst_wine_installer::estimatedSize()
{
    // In KiB, close to what the installed files take.
    QString error;
    QVERIFY2(freshInstall(&error), qPrintable(error));
    qint64 bytes = 0;
    for (const QString& name : filesBelow(hostPath(kInstalledDir)))
        if (name != "Uninstall.exe")
            bytes += QFileInfo(hostPath(kInstalledDir) + "/" + name).size();
    InstalledState state;
    QVERIFY2(readInstalledState(&state, &error), qPrintable(error));
    const double estimated = state.entry.value("EstimatedSize").toDouble();
    QVERIFY2(estimated >= 0.98 * bytes / 1024 && estimated <= 1.02 * bytes / 1024,
             qPrintable(QStringLiteral("estimated size %1 KiB for %2 bytes").arg(estimated).arg(bytes)));
}

void tst_wine_installer::installedProgramStarts()
{
    // Started as from the Start menu: through its entry.
    QString error;
    QVERIFY2(freshInstall(&error), qPrintable(error));
    Recorder rec;
    QVERIFY2(rec.start(workDir() + "/installed.wav", &error), qPrintable(error));
    QProcess start;
    start.setProcessChannelMode(QProcess::MergedChannels);
    start.setWorkingDirectory(QDir::tempPath());
    start.start(QStringLiteral("wine"), {"start", kShortcut});
    QVERIFY2(start.waitForFinished(30000) && start.exitCode() == 0, qPrintable(start.readAll()));
    Desktop desk;
    QVERIFY2(desk.findWindow(0, kCaption, 30000, &error), qPrintable(error));
    const double windowMs = nowMs();
    const std::vector<Tone> tones = rec.waitForTones(1, windowMs + 3300 + 4000);
    QVERIFY2(desk.close(), qPrintable(desk.lastError()));
    QVERIFY(rec.stop(&error));
    QVERIFY2(!tones.empty(), "the installed program sounded nothing after start");
    const Tone& first = tones.front();
    qInfo().noquote() << QStringLiteral("start-up tone: %1 Hz, %2 ms after the window")
                             .arg(first.hz, 0, 'f', 1)
                             .arg(rec.wallMs(first.start) - windowMs, 0, 'f', 0);
    // The tones installed beside it: A4.
    QVERIFY2(std::abs(first.hz - kA4Hz) < 10, qPrintable(QStringLiteral("the start-up tone is %1 Hz").arg(first.hz)));
    QVERIFY2(QProcess::execute(QStringLiteral("wineserver"), {QStringLiteral("-w")}) == 0, "wineserver -w failed");
}

// A file of the user's in the installed folder, which no install or
// uninstall may take.
static bool writeUserFile()
{
    QFile notes(hostPath(kInstalledDir) + "/" + kUserFile);
    return notes.open(QIODevice::WriteOnly) && notes.write("A a little flat\n") > 0;
}

void tst_wine_installer::installingAgainLeavesOneCopy()
{
    QString error;
    QVERIFY2(freshInstall(&error), qPrintable(error));
    m_fresh = false;
    QVERIFY(writeUserFile());

    QVERIFY2(installToTheEnd(m_installer, kInstalledDir, &error), qPrintable(error));
    QCOMPARE(entriesOfTheProduct(), QStringList{kEntryKey});
    const QStringList files = filesBelow(hostPath(kInstalledDir));
    for (const QString& name : kInstalledFiles + QStringList{kUserFile})
        QVERIFY2(files.contains(name), qPrintable("in the folder: " + files.join(", ")));
    QVERIFY(QFileInfo::exists(hostPath(kShortcut)));
}

// As Windows runs it: the entry's own quiet uninstall command.
bool tst_wine_installer::uninstallQuietly(QString* error)
{
    InstalledState state;
    if (!readInstalledState(&state, error))
        return false;
    const QString command = state.entry.value("QuietUninstallString");
    const QStringList args = QProcess::splitCommand(command);
    if (args.isEmpty() || !QFileInfo::exists(hostPath(args[0]))) {
        *error = "no uninstaller by the uninstall command " + command;
        return false;
    }
    return runToTheEnd(args, error);
}

void tst_wine_installer::silentUninstall()
{
    QString error;
    QVERIFY2(freshInstall(&error), qPrintable(error));
    m_fresh = false;
    QVERIFY(writeUserFile());

    QVERIFY2(uninstallQuietly(&error), qPrintable(error));
    QCOMPARE(filesBelow(hostPath(kInstalledDir)), QStringList{kUserFile});
    QVERIFY2(!QFileInfo::exists(hostPath(kShortcut)), "the Start-menu entry is left");
    QCOMPARE(entriesOfTheProduct(), QStringList{});
    QVERIFY(QDir(hostPath(kInstalledDir)).removeRecursively());
}

// An installed file deleted by hand: the uninstall finishes all the same,
// with status 0, and everything else goes.
void tst_wine_installer::uninstallWithAFileGone_data()
{
    QTest::addColumn<QString>("gone");
    QTest::newRow("a tone") << "e.wav";
    QTest::newRow("the program") << "tonewick.exe";
}

void tst_wine_installer::uninstallWithAFileGone()
{
    QFETCH(QString, gone);
    QString error;
    QVERIFY2(freshInstall(&error), qPrintable(error));
    m_fresh = false;
    QVERIFY(QFile::remove(hostPath(kInstalledDir) + "/" + gone));

    // In place, as an upgrade runs it, for its status.
    QCOMPARE(runCommandLine('"' + kUninstaller + "\" /S _?=" + kInstalledDir, &error), 0);
    QCOMPARE(filesBelow(hostPath(kInstalledDir)), QStringList{"Uninstall.exe"});
    QVERIFY2(!QFileInfo::exists(hostPath(kShortcut)), "the Start-menu entry is left");
    QCOMPARE(entriesOfTheProduct(), QStringList{});
}

void tst_wine_installer::movingToAnotherFolder()
{
    // Installed in Program Files, then again with /D= elsewhere: the first
    // copy is uninstalled, its emptied folder with it, and the entry and
    // the Start-menu entry follow the new copy.
    QString error;
    QVERIFY2(freshInstall(&error), qPrintable(error));
    m_fresh = false;
    QVERIFY2(installToTheEnd(m_installer, kElsewhere, &error), qPrintable(error));
    QVERIFY2(!QFileInfo::exists(hostPath(kInstalledDir)), "the first copy's folder is left");
    const QStringList files = filesBelow(hostPath(kElsewhere));
    for (const QString& name : kInstalledFiles)
        QVERIFY2(files.contains(name), qPrintable("installed: " + files.join(", ")));
    InstalledState state;
    QVERIFY2(readInstalledState(&state, &error), qPrintable(error));
    QCOMPARE(state.entries, QStringList{kEntryKey});
    QCOMPARE(state.entry.value("InstallLocation"), kElsewhere);
    QCOMPARE(state.shortcutTarget, kElsewhere + "\\tonewick.exe");

    // With nothing of the user's in it, the folder goes with the uninstall.
    QVERIFY2(uninstallQuietly(&error), qPrintable(error));
    QVERIFY2(!QFileInfo::exists(hostPath(kElsewhere)), "the emptied folder is left");
    QCOMPARE(entriesOfTheProduct(), QStringList{});
}

// While the installed copy is in use, a silent uninstall or install over it
// changes nothing and exits non-zero; once it is no longer in use, the same
// command does its work.
void tst_wine_installer::refusedWhileInUse_data()
{
    QTest::addColumn<Action>("action");
    // Held open by another program; none: the program itself runs.
    QTest::addColumn<QString>("heldFile");
    // Held sharing reading, writing and deleting, not nothing.
    QTest::addColumn<bool>("shared");
    // Its exit status, which tells why (listed in the README for scripts).
    QTest::addColumn<int>("status");
    // Whether the Start-menu entry is tried too, once the file is let go.
    QTest::addColumn<bool>("shortcutTried");
    constexpr int running = 3, fileInUse = 4, oldCopyStays = 5;
    // What copies itself away returns 0 at once: its copy's status reaches no one.
    constexpr int fromTheStub = 0;
    QTest::newRow("uninstall, the program running")
        << Action::UninstallInPlace << QString() << false << running << false;
    QTest::newRow("uninstall as the entry says, the program running")
        << Action::UninstallAsTheEntrySays << QString() << false << fromTheStub << false;
    QTest::newRow("install over it, the program running") << Action::Install << QString() << false << running << false;
    QTest::newRow("uninstall, its program file held open")
        << Action::UninstallInPlace << "tonewick.exe" << false << fileInUse << false;
    // Every file is checked before any goes: the program, which comes
    // before the tones, stays, and its Start-menu entry still starts it.
    QTest::newRow("uninstall, a tone held open") << Action::UninstallInPlace << "a.wav" << false << fileInUse << true;
    // Sharing deletion as well: deleting it would succeed, so the check
    // itself must refuse to share.
    QTest::newRow("uninstall, a tone held open, sharing everything")
        << Action::UninstallInPlace << "a.wav" << true << fileInUse << false;
    QTest::newRow("install over it, the old program file held open")
        << Action::Install << "tonewick.exe" << false << oldCopyStays << false;
}

void tst_wine_installer::refusedWhileInUse()
{
    QFETCH(Action, action);
    QFETCH(QString, heldFile);
    QFETCH(bool, shared);
    QFETCH(int, status);
    QFETCH(bool, shortcutTried);
    QString error;
    QVERIFY2(freshInstall(&error), qPrintable(error));
    m_fresh = false;
    // Marked, so that an install that went ahead would show: it rewrites it.
    const QString readme = hostPath(kInstalledDir) + "/README.md";
    QFile marked(readme);
    QVERIFY(marked.open(QIODevice::Append));
    marked.write("\nmarked by the test\n");
    marked.close();
    const QStringList filesBefore = filesWithDigests(hostPath(kInstalledDir));
    InstalledState before;
    QVERIFY2(readInstalledState(&before, &error), qPrintable(error));

    const QString command = action == Action::UninstallInPlace ? '"' + kUninstaller + "\" /S _?=" + kInstalledDir
        : action == Action::UninstallAsTheEntrySays            ? before.entry.value("QuietUninstallString")
                                                    : '"' + ("Z:" + QString(m_installer).replace('/', '\\')) + "\" /S";
    InUse inUse;
    QVERIFY2(heldFile.isEmpty() ? inUse.runProgram(&error)
                                : inUse.holdFile(kInstalledDir + "\\" + heldFile, shared, &error),
             qPrintable(error));
    const int refused = runCommandLine(command, &error);
    QVERIFY2(refused >= 0, qPrintable(error));
    QCOMPARE(refused, status);
    QCOMPARE(filesWithDigests(hostPath(kInstalledDir)), filesBefore);
    InstalledState during;
    QVERIFY2(readInstalledState(&during, &error), qPrintable(error));
    QCOMPARE(during.text, before.text); // the entry, its values, the shortcut
    QVERIFY2(!during.entries.isEmpty() && !during.shortcutTarget.isEmpty(), qPrintable(during.text));

    QVERIFY2(inUse.release(&error), qPrintable(error));
    if (shortcutTried)
        QVERIFY2(startsFromTheShortcut(&error), qPrintable(error));
    QCOMPARE(runCommandLine(command, &error), 0);
    InstalledState after;
    QVERIFY2(readInstalledState(&after, &error), qPrintable(error));
    if (action != Action::Install) {
        // Run in place, the uninstaller cannot remove itself; an upgrade
        // removes it after.
        const QStringList left = action == Action::UninstallInPlace ? QStringList{"Uninstall.exe"} : QStringList{};
        QCOMPARE(filesBelow(hostPath(kInstalledDir)), left);
        QVERIFY2(!QFileInfo::exists(hostPath(kShortcut)), "the Start-menu entry is left");
        QCOMPARE(after.entries, QStringList{});
    } else {
        QCOMPARE(after.entries, QStringList{kEntryKey});
        QCOMPARE(after.shortcutTarget, kProgram);
        const QStringList files = filesBelow(hostPath(kInstalledDir));
        for (const QString& name : kInstalledFiles)
            QVERIFY2(files.contains(name), qPrintable("installed: " + files.join(", ")));
        QFile installedReadme(readme);
        QVERIFY(installedReadme.open(QIODevice::ReadOnly));
        QVERIFY2(!installedReadme.readAll().contains("marked by the test"), "README.md was not installed anew");
    }
}

int main(int argc, char* argv[])
{
    return e2e::runOnWineDesktop<tst_wine_installer>(argc, argv, "TONEWICK_WINDOWS_INSTALLER");
}

#include "tst_wine_installer.moc"
