// The Debian package that scripts/package deb made, unpacked into a fresh
// folder: what a desktop sees where it is installed, and the program started
// there. Every product fact is taken from Product.h, so a file that disagrees
// fails here.

#include "PlayedTone.h"
#include "ProcessFiles.h"
#include "RunProgram.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include "Product.h"
#include "ToneFiles.h"

#include <unistd.h>

using namespace packaging;

namespace {

const QString packageBuildDir = QStringLiteral(PACKAGE_BUILD_DIR);
const QString appId = QStringLiteral(TONEWICK_APP_ID);
const QByteArray version = TONEWICK_VERSION;
const QString appDir = QStringLiteral(TONEWICK_INSTALL_DIR);
const QString programPath = appDir + "/tonewick";

} // namespace

class TestInstalledLayout : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    QString prefix_;

private slots:
    void initTestCase()
    {
        const QString deb = builtPackage(packageBuildDir);
        QVERIFY2(!deb.isEmpty(), qPrintable("no package in " + packageBuildDir));
        QVERIFY(root_.isValid());
        const Run unpack = run("dpkg-deb", {"-x", deb, root_.path()});
        QVERIFY2(unpack.exitCode == 0, unpack.out.constData());
        prefix_ = root_.path() + "/usr";
    }

    void layout_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("executable");
        QTest::newRow("program") << programPath << true;
        for (const char* tone : tonewick::testing::kToneFiles)
            QTest::newRow(tone) << appDir + "/" + tone << false;
        QTest::newRow("tone generator") << "bin/tonewick-tones" << true;
        QTest::newRow("pitch command") << appDir + "/tonewick-pitch" << true;
        QTest::newRow("desktop entry") << "share/applications/" + appId + ".desktop" << false;
        QTest::newRow("metainfo") << "share/metainfo/" + appId + ".metainfo.xml" << false;
        QTest::newRow("icon") << "share/icons/hicolor/32x32/apps/" + appId + ".png" << false;
        QTest::newRow("icon 64") << "share/icons/hicolor/64x64/apps/" + appId + ".png" << false;
        QTest::newRow("icon 128") << "share/icons/hicolor/128x128/apps/" + appId + ".png" << false;
        QTest::newRow("manual page") << "share/man/man1/tonewick.1.gz" << false;
        QTest::newRow("generator's manual page") << "share/man/man1/tonewick-tones.1.gz" << false;
        QTest::newRow("pitch command's manual page") << "share/man/man1/tonewick-pitch.1.gz" << false;
        QTest::newRow("copyright") << "share/doc/tonewick/copyright" << false;
        QTest::newRow("changelog") << "share/doc/tonewick/changelog.gz" << false;
    }
    void layout()
    {
        QFETCH(QString, path);
        QFETCH(bool, executable);
        const QFileInfo info(prefix_ + "/" + path);
        QVERIFY2(info.isFile() && !info.isSymLink(), qPrintable(path));
        QCOMPARE(info.isExecutable(), executable);
        if (path.endsWith(".wav"))
            QVERIFY(contents(info.filePath()) == contents(packageBuildDir + "/" + info.fileName()));
    }

    void iconIs32Square()
    {
        const QImage icon(prefix_ + "/share/icons/hicolor/32x32/apps/" + appId + ".png");
        QCOMPARE(icon.size(), QSize(32, 32));
    }

    // The program and tonewick-pitch find their tones beside their resolved
    // executables, so the links must lead into the program's folder, and stay
    // valid when the tree moves.
    void binLinkIsRelative_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("program") << "tonewick";
        QTest::newRow("pitch command") << "tonewick-pitch";
    }
    void binLinkIsRelative()
    {
        QFETCH(QString, name);
        const QFileInfo link(prefix_ + "/bin/" + name);
        QVERIFY(link.isSymLink());
        const QString target = QFile::symLinkTarget(link.filePath());
        QCOMPARE(QFileInfo(target).canonicalFilePath(),
                 QFileInfo(prefix_ + "/" + appDir + "/" + name).canonicalFilePath());
        char raw[4096] = {};
        const ssize_t n = ::readlink(QFile::encodeName(link.filePath()).constData(), raw, sizeof raw - 1);
        QVERIFY(n > 0);
        QCOMPARE(QString::fromLocal8Bit(raw, int(n)), "../" + appDir + "/" + name);
    }

    void validators_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("desktop entry") << "desktop-file-validate"
                                       << QStringList{"share/applications/" + appId + ".desktop"};
        QTest::newRow("metainfo") << "appstreamcli"
                                  << QStringList{"validate", "--no-net", "share/metainfo/" + appId + ".metainfo.xml"};
    }
    void validators()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        for (QString& a : args)
            if (a.startsWith("share/"))
                a = prefix_ + "/" + a;
        const Run r = run(program, args);
        QVERIFY2(r.exitCode == 0, r.out.constData());
    }

    // The one fact written by hand outside CMake is the changelog: its newest
    // entry must be this version, released on the day the metainfo names.
    void productFactsAgree()
    {
        const QByteArray entry = contents(prefix_ + "/share/applications/" + appId + ".desktop");
        QVERIFY(entry.contains("\nName=" TONEWICK_PRODUCT_NAME "\n"));
        QVERIFY(entry.contains("\nExec=tonewick\n"));
        QVERIFY(entry.contains("\nIcon=" + appId.toUtf8() + "\n"));
        QVERIFY(entry.contains("\nX-Tonewick-Version=" + version + "\n"));

        const QByteArray meta = contents(prefix_ + "/share/metainfo/" + appId + ".metainfo.xml");
        QVERIFY(meta.contains("<project_license>MIT</project_license>"));
        const QRegularExpression release(QStringLiteral("<release version=\"([^\"]*)\" date=\"([^\"]*)\"/>"));
        const QRegularExpressionMatch newest = release.match(QString::fromUtf8(meta));
        QVERIFY(newest.hasMatch());
        QCOMPARE(newest.captured(1).toUtf8(), version);
        const QDate released = QDate::fromString(newest.captured(2), Qt::ISODate);
        QVERIFY(released.isValid());

        const Run changelog = run("gzip", {"-dc", prefix_ + "/share/doc/tonewick/changelog.gz"});
        QCOMPARE(changelog.exitCode, 0);
        QVERIFY2(changelog.out.startsWith("tonewick (" + version + ") "), changelog.out.constData());
        const QRegularExpression signedOff(QStringLiteral("\n -- [^\n]*  \\w{3}, (\\d{1,2} \\w{3} \\d{4}) "));
        const QRegularExpressionMatch day = signedOff.match(QString::fromUtf8(changelog.out));
        QVERIFY2(day.hasMatch(), changelog.out.constData());
        QCOMPARE(QLocale::c().toDate(day.captured(1), QStringLiteral("d MMM yyyy")), released);

        // Both manual pages carry the version and the release date in their
        // footer, and the program's names the folder its tones lie in.
        for (const char* page : {"tonewick", "tonewick-tones", "tonewick-pitch"}) {
            const Run man = run("gzip", {"-dc", prefix_ + "/share/man/man1/" + page + ".1.gz"});
            QCOMPARE(man.exitCode, 0);
            QVERIFY2(
                man.out.contains("\"" + released.toString(Qt::ISODate).toUtf8() + "\" \"Tonewick " + version + "\""),
                page);
        }
        QVERIFY(run("gzip", {"-dc", prefix_ + "/share/man/man1/tonewick.1.gz"})
                    .out.contains("/usr/" TONEWICK_INSTALL_DIR "/"));
    }

    // man's own check: what groff warns of is what a reader would see broken.
    void manualPagesRenderCleanly_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("tonewick") << "tonewick";
        QTest::newRow("tonewick-tones") << "tonewick-tones";
        QTest::newRow("tonewick-pitch") << "tonewick-pitch";
    }
    void manualPagesRenderCleanly()
    {
        QFETCH(QString, page);
        QProcess man;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "C.UTF-8");
        env.insert("MANWIDTH", "80");
        man.setProcessEnvironment(env);
        man.start("man",
                  {"--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", prefix_ + "/share/man/man1/" + page + ".1.gz"});
        QVERIFY(man.waitForFinished(60000));
        QCOMPARE(man.exitCode(), 0);
        QCOMPARE(man.readAllStandardError(), QByteArray());
        QVERIFY(man.readAllStandardOutput().contains("NAME"));
    }

    void installedGeneratorRuns()
    {
        QTemporaryDir out;
        QVERIFY(out.isValid());
        const Run r = run(prefix_ + "/bin/tonewick-tones", {"--a4", "442", out.path()});
        QVERIFY2(r.exitCode == 0, r.out.constData());
        QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 4);
    }

    // Started through its link, tonewick-pitch measures the installed tones
    // (no line says that any fell back) and reads a file through the
    // installed sound module; a file it cannot read is named, and the others
    // are still read.
    void installedPitchCommandReads()
    {
        QProcess pitch;
        pitch.start(prefix_ + "/bin/tonewick-pitch",
                    {PLUCKS_DIR "/nylon-a4.wav", "/nonexistent.wav", PLUCKS_DIR "/nylon-c4.wav"});
        QVERIFY(pitch.waitForFinished(60000));
        QCOMPARE(pitch.exitCode(), 2);
        QCOMPARE(pitch.readAllStandardError(), QByteArray("tonewick-pitch: cannot read /nonexistent.wav\n"));
        const QByteArray out = pitch.readAllStandardOutput();
        QVERIFY2(out.contains("\t1st - A\t+10.") && out.contains("\t3rd - C\t-0."), out.constData());
    }

    // Started through its link, the program finds its tones in its own folder:
    // the start-up tick plays a.wav into a file that ALSA's default device
    // writes instead of a sound card.
    void installedProgramPlaysItsTones()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString played = home.filePath("played.raw");
        QFile rc(home.filePath(".asoundrc"));
        QVERIFY(rc.open(QIODevice::WriteOnly));
        rc.write(played::asoundrc(QFile::encodeName(played)));
        rc.close();

        // A tone for A4 = 442 Hz in place of the installed one, so only a
        // play from the program's folder can match it.
        QTemporaryDir other;
        QVERIFY(other.isValid());
        QCOMPARE(run(prefix_ + "/bin/tonewick-tones", {"--a4", "442", other.path()}).exitCode, 0);
        const QString installed = prefix_ + "/" + appDir + "/a.wav";
        const auto restore = qScopeGuard([&] {
            QFile::remove(installed);
            QFile::copy(packageBuildDir + "/a.wav", installed);
        });
        QVERIFY(QFile::remove(installed) && QFile::copy(other.filePath("a.wav"), installed));
        const QByteArray tone = contents(installed);
        QVERIFY(tone != contents(packageBuildDir + "/a.wav"));
        const QByteArray expected = played::toneData(tone);
        QVERIFY(!expected.isEmpty());

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath(".config"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("ALSA_CONFIG_PATH");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(prefix_ + "/bin/tonewick", {});
        QVERIFY(program.waitForStarted());
        // The tick comes about three seconds after start; the play is over
        // once the file plugin has closed its output.
        QTRY_VERIFY_WITH_TIMEOUT(tonewick::testing::playedAndClosed(program.processId(), played), 30000);
        program.kill();
        program.waitForFinished();

        const QString differs = played::differences(contents(played), tone);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
    }
};

QTEST_GUILESS_MAIN(TestInstalledLayout)
#include "tst_installed_layout.moc"
