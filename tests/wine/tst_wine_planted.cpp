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
// through Wine's own wiring, which is not Windows'. What the program alone
// decides, the table of imports (exe_imports) and the search order it sets
// for later loads (windows_platform), is tested there too.

#include "Desktop.h"
#include "OnWineDesktop.h"
#include "PlayChecks.h"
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
    if (m_app.state() != QProcess::NotRunning) {
        m_desk.close();
        if (!m_app.waitForFinished(3000))
            m_app.kill();
    }
    QProcess::execute(QStringLiteral("wineserver"), {QStringLiteral("-k")});
    if (m_rec && m_rec->running()) {
        QString error;
        m_rec->stop(&error);
    }
}

void tst_wine_planted::plantedNeverRuns_data()
{
    QTest::addColumn<QString>("dll");
    QTest::addColumn<bool>("inCurrentFolder"); // else beside the program
    QTest::newRow("winmm.dll beside the program") << "winmm.dll" << false;
    QTest::newRow("winmm.dll in the folder it is started from") << "winmm.dll" << true;
    QTest::newRow("comctl32.dll beside the program") << "comctl32.dll" << false;
}

void tst_wine_planted::plantedNeverRuns()
{
    QFETCH(QString, dll);
    QFETCH(bool, inCurrentFolder);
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
    m_app.start(QStringLiteral("wine"), {m_folder + "/tonewick.exe"});
    QVERIFY2(m_app.waitForStarted(5000), qPrintable(m_app.errorString()));
    QVERIFY2(m_desk.findWindow(0, kCaption, 30000, &error), qPrintable(error));
    const double windowMs = nowMs();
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
