// tonewick.exe under Wine with a DLL planted beside it, or in the folder it
// is started from, as a browser's download can leave one in Downloads. Each
// planted file is the test's own DLL under the name of one that Windows
// would look for there, and Wine is told to search for that name as Windows
// does (native first). The planted DLL never runs: it leaves no marker, and
// Wine's log of loaded DLLs names nothing from either folder but the program;
// the window opens and the start-up tone still plays.
//
// Planted are only names that real Windows looks for in the program's
// folder: winmm, which the program uses, and comctl32, which the manifest
// sends to version 6 in WinSxS. Others the program's system DLLs load
// (version, uxtheme, msimg32, ...) are not: Wine's builtin DLLs import each
// other, so with one of those searched native first a planted copy is loaded
// through Wine's own wiring, which is not Windows'. Measured here: a planted
// version.dll (imported by Wine's user32) and uxtheme.dll (loaded by name by
// Wine's display driver) both run before the program's first line. What the
// program alone decides, the table of imports (exe_imports) and the search
// order it sets for later loads (windows_platform), is tested there too. With
// the Listen window open, winmm serves its capture as well, loaded the same
// way.
//
// The installer, downloaded to the same folders, and the uninstaller it
// leaves get the same test with the names the NSIS stub is known to be
// offered there; it imports only KnownDLLs and comctl32 (through its
// manifest) and narrows its own search before it loads any other DLL.

#include "Desktop.h"
#include "OnWineDesktop.h"
#include "PlayChecks.h"
#include "Product.h"
#include "Recording.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace e2e;

namespace {

// The start-up tone comes about 3 s after the window; Wine's sound output
// may add a little.
constexpr double kStartUpMaxMs = 3300 + 2000;

// The DLLs beside the installer and the uninstaller: comctl32, which the
// stub imports, and those that the NSIS stub names itself as loaded from the
// installer's folder on some Windows. uxtheme, though on that list, is left
// out for the reason above: Wine's own user32 loads it by name at every
// process's start, before the stub's first line.
const QStringList kInstallerDlls = {"comctl32", "dwmapi", "userenv", "setupapi", "apphelp", "propsys", "oleacc"};

// The native copies of `names` in Wine's log, wherever they came from.
QStringList nativeLoadsOf(const QString& log, const QStringList& names)
{
    QStringList found;
    static const QRegularExpression loaded(QStringLiteral("Loaded L\"([^\"]+)\" at [0-9A-Fa-f]+: native"));
    for (auto it = loaded.globalMatch(log); it.hasNext();) {
        const QString path = it.next().captured(1);
        for (const QString& name : names)
            if (path.endsWith("\\" + name + ".dll", Qt::CaseInsensitive))
                found << path;
    }
    return found;
}

// A Windows program's command line run to the end in the prefix, by
// inspect_install.exe, which waits for all it starts; Wine's log of loaded
// DLLs, with `names` searched native first, in *log.
int runLogged(const QString& commandLine, const QStringList& names, QString* log)
{
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WINEDLLOVERRIDES", "mscoree,mshtml=;" + names.join(',') + "=n,b");
    environment.insert("WINEDEBUG", "-all,+loaddll");
    p.setProcessEnvironment(environment);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(QDir::tempPath());
    p.start(QStringLiteral("wine"), {qEnvironmentVariable("TONEWICK_WINDOWS_INSPECTOR"), "run", commandLine});
    // A planted DLL that broke the program can leave a box waiting for
    // a click.
    const bool ended = p.waitForFinished(60000);
    if (!ended)
        p.kill();
    *log = QString::fromLocal8Bit(p.readAll());
    QProcess::execute(QStringLiteral("wineserver"), {ended ? QStringLiteral("-w") : QStringLiteral("-k")});
    return ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// What Wine's log says was loaded from `folder` (its Windows name: drive Z:
// is /), the program itself aside.
QStringList loadedFrom(const QString& log, const QString& folder)
{
    const QString windowsFolder = QString("Z:" + folder).replace('/', '\\') + '\\';
    QStringList found;
    static const QRegularExpression loaded(QStringLiteral("Loaded L\"([^\"]+)\""));
    for (auto it = loaded.globalMatch(log); it.hasNext();) {
        const QString path = it.next().captured(1).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        if (path.startsWith(windowsFolder, Qt::CaseInsensitive) && !path.endsWith("\\tonewick.exe"))
            found << path;
    }
    return found;
}

} // namespace

class tst_wine_planted : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void plantedNeverRuns_data();
    void plantedNeverRuns();
    void plantedBesideInstallerNeverRuns();

private:
    QString m_work, m_folder, m_current;
    QProcess m_app;
    std::unique_ptr<Recorder> m_rec;
    Desktop m_desk;
};

void tst_wine_planted::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("WINEPREFIX"), "run through ctest: the Wine fixture sets WINEPREFIX");
    QVERIFY2(QFileInfo::exists(qEnvironmentVariable("TONEWICK_WINDOWS_PLANTED")),
             "the planted DLL is missing: the Windows build makes it with tonewick.exe");
    m_work = qEnvironmentVariable("TONEWICK_E2E_WORK_DIR", QDir::tempPath() + "/tonewick-wine-planted");
    m_folder = m_work + "/Downloads";
    m_current = m_work + "/started from here";
}

void tst_wine_planted::cleanup()
{
    e2e::endWineRun(m_app, m_desk, m_rec.get());
}

// Each name planted, in `folder`; false when one cannot be.
static bool plantAll(const QString& folder, const QStringList& names)
{
    for (const QString& name : names)
        if (!QFile::copy(qEnvironmentVariable("TONEWICK_WINDOWS_PLANTED"), folder + "/" + name + ".dll"))
            return false;
    return true;
}

static QStringList markersIn(const QString& folder)
{
    return QDir(folder).entryList({"*.ran"}, QDir::Files);
}

void tst_wine_planted::plantedBesideInstallerNeverRuns()
{
    const QString installer = qEnvironmentVariable("TONEWICK_WINDOWS_INSTALLER");
    QVERIFY2(QFileInfo::exists(installer), qPrintable(installer + " is not built"));
    QVERIFY2(QFileInfo::exists(qEnvironmentVariable("TONEWICK_WINDOWS_INSPECTOR")), "inspect_install.exe is not built");
    QDir(m_work).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder));
    QVERIFY(QFile::copy(installer, m_folder + "/setup.exe"));
    QVERIFY(plantAll(m_folder, kInstallerDlls));

    QString log;
    const QString setup = QString("Z:" + m_folder + "/setup.exe").replace('/', '\\');
    const int status = runLogged('"' + setup + "\" /S", kInstallerDlls, &log);
    QCOMPARE(markersIn(m_folder), QStringList());
    QCOMPARE(nativeLoadsOf(log, kInstallerDlls), QStringList());
    QVERIFY2(log.contains("setup.exe"), "Wine's log does not name the installer");
    QCOMPARE(status, 0);

    // The uninstaller, in the folder the installer chose, runs on from a
    // copy of itself; planted beside the first.
    const QString installed = qEnvironmentVariable("WINEPREFIX") + "/drive_c/Program Files/" TONEWICK_WINDOWS_FOLDER;
    QVERIFY2(QFileInfo::exists(installed + "/Uninstall.exe"), qPrintable("no uninstaller in " + installed));
    QVERIFY(plantAll(installed, kInstallerDlls));
    const QString uninstall = QStringLiteral("\"C:\\Program Files\\" TONEWICK_WINDOWS_FOLDER "\\Uninstall.exe\" /S");
    const int uninstalled = runLogged(uninstall, kInstallerDlls, &log);
    const QStringList markers = markersIn(installed);
    // The planted files keep the folder; nothing else of the test's is left.
    QDir(installed).removeRecursively();
    QCOMPARE(markers, QStringList());
    QCOMPARE(nativeLoadsOf(log, kInstallerDlls), QStringList());
    QCOMPARE(uninstalled, 0);
}

void tst_wine_planted::plantedNeverRuns_data()
{
    QTest::addColumn<QString>("dll");
    QTest::addColumn<bool>("inCurrentFolder"); // else beside the program
    QTest::addColumn<bool>("listen");          // the Listen window open, capturing through waveIn
    QTest::newRow("winmm.dll beside the program") << "winmm.dll" << false << false;
    QTest::newRow("winmm.dll in the folder it is started from") << "winmm.dll" << true << false;
    QTest::newRow("comctl32.dll beside the program") << "comctl32.dll" << false << false;
    QTest::newRow("winmm.dll beside the program, listening") << "winmm.dll" << false << true;
}

void tst_wine_planted::plantedNeverRuns()
{
    QFETCH(QString, dll);
    QFETCH(bool, inCurrentFolder);
    QFETCH(bool, listen);
    // A fresh copy of the program and fixture tones of distinct pitches.
    QDir(m_work).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder));
    QVERIFY(QDir().mkpath(m_current));
    QVERIFY(QFile::copy(qEnvironmentVariable("TONEWICK_WINDOWS_EXE"), m_folder + "/tonewick.exe"));
    for (int i = 0; i < 4; ++i)
        QVERIFY(writeWav(m_folder + "/" + kToneFiles[i], fixtureTone(kPitchHz[i], kToneMs)));
    const QString planted = (inCurrentFolder ? m_current : m_folder) + "/" + dll;
    QVERIFY(QFile::copy(qEnvironmentVariable("TONEWICK_WINDOWS_PLANTED"), planted));

    QString error;
    m_rec = std::make_unique<Recorder>();
    QVERIFY2(m_rec->start(m_work + "/sound.wav", &error), qPrintable(error));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WINEDLLOVERRIDES", "mscoree,mshtml=;" + QFileInfo(dll).completeBaseName() + "=n,b");
    environment.insert("WINEDEBUG", "-all,+loaddll");
    m_app.setProcessEnvironment(environment);
    m_app.setProcessChannelMode(QProcess::MergedChannels);
    m_app.setWorkingDirectory(m_current);
    m_app.start(QStringLiteral("wine"),
                QStringList{m_folder + "/tonewick.exe"} + (listen ? QStringList{"--listen"} : QStringList{}));
    QVERIFY2(m_app.waitForStarted(5000), qPrintable(m_app.errorString()));
    QVERIFY2(m_desk.findWindow(0, kCaption, 30000, &error), qPrintable(error));
    const double windowMs = nowMs();
    // waveIn was loaded as Listen opened, before the start-up tone's play.
    Desktop listening;
    if (listen)
        QVERIFY2(listening.findWindow(0, QStringLiteral("Tonewick - Listen"), 10000, &error), qPrintable(error));
    const std::vector<Tone> tones = m_rec->waitForTones(1, windowMs + kStartUpMaxMs);
    QVERIFY2(m_desk.close(), qPrintable(m_desk.lastError()));
    QVERIFY2(m_app.waitForFinished(10000), "the program went on after its window was closed");
    QVERIFY(m_rec->stop(&error));

    const QString log = QString::fromLocal8Bit(m_app.readAll());
    QVERIFY2(!QFileInfo::exists(planted + ".ran"), qPrintable("the planted " + dll + " ran in the program"));
    const QStringList fromOurFolders = loadedFrom(log, m_folder) + loadedFrom(log, m_current);
    QVERIFY2(fromOurFolders.isEmpty(), qPrintable("loaded: " + fromOurFolders.join(", ")));
    // The log is read at all: the system's own copy shows in it.
    QVERIFY2(log.contains(QStringLiteral("\\") + dll + "\" at", Qt::CaseInsensitive),
             qPrintable("Wine's log names no " + dll));
    QVERIFY2(playedStrings(tones) == std::vector<int>{0},
             qPrintable("the start-up tone did not play: " + describe(tones, *m_rec, windowMs)));
}

int main(int argc, char* argv[])
{
    return e2e::runOnWineDesktop<tst_wine_planted>(argc, argv, "TONEWICK_WINDOWS_EXE");
}

#include "tst_wine_planted.moc"
