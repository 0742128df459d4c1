// Installs the build into a fresh prefix and checks what a desktop sees there,
// and builds the Debian package and reads its contents and fields. Every
// product fact is taken from Product.h, so a file that disagrees fails here.

#include "PlayedTone.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QMap>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "Product.h"
#include "ToneFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace {

const QString buildDir = QStringLiteral(BUILD_DIR);
const QString appId = QStringLiteral(TONEWICK_APP_ID);
const QByteArray version = TONEWICK_VERSION;
const QString appDir = QStringLiteral(TONEWICK_INSTALL_DIR);
const QString programPath = appDir + "/tonewick";

struct Run {
    int exitCode = -1;
    QByteArray out;
};

Run run(const QString& program, const QStringList& args, int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, "timed out: " + p.readAll()};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// For each library that the given files name as needed (DT_NEEDED), the
// Debian package that holds the file the dynamic linker resolves it to, as
// dpkg knows it: a /lib path on a system whose /lib is a link to /usr/lib is
// tried in both places.
QMap<QString, QString> linkedLibraryPackages(const QStringList& files, QString* why)
{
    QMap<QString, QString> owners;
    const QRegularExpression neededLine(QStringLiteral("\\(NEEDED\\)[^\\[]*\\[([^\\]]+)\\]"));
    const QRegularExpression lddLine(QStringLiteral("^\\s*(\\S+) => (/\\S+)"));
    const QRegularExpression loaderLine(QStringLiteral("^\\s*(/\\S+) \\("));
    for (const QString& file : files) {
        const Run needed = run("readelf", {"-d", "-W", file});
        const Run resolved = run("ldd", {file});
        if (needed.exitCode != 0 || resolved.exitCode != 0) {
            *why = "cannot read the libraries of " + file + ": " + needed.out + resolved.out;
            return {};
        }
        QMap<QString, QString> paths;
        for (const QByteArray& line : resolved.out.split('\n')) {
            const QRegularExpressionMatch m = lddLine.match(QString::fromUtf8(line));
            if (m.hasMatch())
                paths.insert(m.captured(1), m.captured(2));
            // The dynamic linker itself, by its path alone.
            const QRegularExpressionMatch l = loaderLine.match(QString::fromUtf8(line));
            if (l.hasMatch())
                paths.insert(QFileInfo(l.captured(1)).fileName(), l.captured(1));
        }
        auto it = neededLine.globalMatch(QString::fromUtf8(needed.out));
        while (it.hasNext()) {
            const QString library = it.next().captured(1);
            if (owners.contains(library))
                continue;
            const QString path = paths.value(library);
            if (path.isEmpty()) {
                *why = file + " needs " + library + ", which does not resolve";
                return {};
            }
            QStringList candidates{path, QFileInfo(path).canonicalFilePath()};
            for (const QString& c : QStringList(candidates))
                candidates << (c.startsWith("/usr/") ? c.mid(4) : "/usr" + c);
            for (const QString& c : candidates) {
                const Run owner = run("dpkg-query", {"-S", c});
                // Debian 13 also lists the diversions that the merged /usr
                // leaves ("diversion by libc6 from: ..."): the owner is on
                // the line that is not one.
                QString holder;
                for (const QString& line : QString::fromUtf8(owner.out).split('\n', Qt::SkipEmptyParts))
                    if (!line.startsWith("diversion by ")) {
                        holder = line.section(':', 0, 0).section(',', 0, 0).trimmed();
                        break;
                    }
                if (owner.exitCode == 0 && !holder.isEmpty()) {
                    owners.insert(library, holder);
                    break;
                }
            }
            if (!owners.contains(library)) {
                *why = "no package holds " + path + ", which " + file + " needs as " + library;
                return {};
            }
        }
    }
    return owners;
}

} // namespace

class TestInstall : public QObject {
    Q_OBJECT

    QString prefix_;

private slots:
    void initTestCase()
    {
        prefix_ = buildDir + "/install-test/prefix";
        QDir(prefix_).removeRecursively();
        const Run install = run(QStringLiteral(CMAKE_EXE), {"--install", buildDir, "--prefix", prefix_});
        QVERIFY2(install.exitCode == 0, install.out.constData());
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
            QVERIFY(contents(info.filePath()) == contents(buildDir + "/" + info.fileName()));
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
            QFile::copy(buildDir + "/a.wav", installed);
        });
        QVERIFY(QFile::remove(installed) && QFile::copy(other.filePath("a.wav"), installed));
        const QByteArray tone = contents(installed);
        QVERIFY(tone != contents(buildDir + "/a.wav"));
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
        // The tick comes about three seconds after start; a whole tone is
        // two seconds more. Wait until the file stops growing.
        QElapsedTimer waited;
        waited.start();
        qint64 lastSize = -1;
        QElapsedTimer still;
        still.start();
        while (waited.elapsed() < 30000) {
            QTest::qWait(200);
            const qint64 size = QFileInfo(played).size();
            if (size != lastSize) {
                lastSize = size;
                still.restart();
            } else if (size >= expected.size() && still.elapsed() > 1500) {
                break;
            }
        }
        program.kill();
        program.waitForFinished();

        const QString differs = played::differences(contents(played), tone);
        QVERIFY2(differs.isEmpty(), qPrintable(differs));
    }

    // Without dpkg-shlibdeps, or the file utility it is fed by, CPack would
    // write the hand-written Depends alone: a package that installs where it
    // cannot run. Packing must refuse instead, and say what is missing.
    void debianPackageRefusedWithoutShlibdeps_data()
    {
        QTest::addColumn<QString>("hidden");
        QTest::newRow("dpkg-shlibdeps") << "dpkg-shlibdeps";
        QTest::newRow("file") << "file";
    }
    void debianPackageRefusedWithoutShlibdeps()
    {
        QFETCH(QString, hidden);
        // Every program on the path but the hidden one, and CMake told not to
        // look beyond the path. Nothing is installed into the package: the
        // refusal must come before any file is packed.
        QTemporaryDir bin, out;
        QVERIFY(bin.isValid() && out.isValid());
        for (const QString& dir : qEnvironmentVariable("PATH").split(':', Qt::SkipEmptyParts))
            for (const QFileInfo& program : QDir(dir).entryInfoList(QDir::Files | QDir::Executable))
                if (program.fileName() != hidden)
                    QFile::link(program.absoluteFilePath(), bin.filePath(program.fileName()));
        QProcess pack;
        pack.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", bin.path());
        pack.setProcessEnvironment(env);
        pack.start(QStringLiteral(CPACK_EXE),
                   {"-G", "DEB", "-D", "CMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF", "-D",
                    "CPACK_INSTALL_CMAKE_PROJECTS=", "--config", buildDir + "/CPackConfig.cmake", "-B", out.path()});
        QVERIFY(pack.waitForFinished(60000));
        const QByteArray said = pack.readAll();
        QVERIFY2(pack.exitCode() != 0, said.constData());
        QVERIFY2(said.simplified().contains("needs dpkg-shlibdeps (package dpkg-dev) and file"), said.constData());
        QVERIFY2(QDir(out.path()).entryList({"*.deb"}, QDir::Files).isEmpty(), said.constData());
    }

    void debianPackage()
    {
        QTemporaryDir out;
        QVERIFY(out.isValid());
        const Run pack = run(QStringLiteral(CPACK_EXE),
                             {"-G", "DEB", "--config", buildDir + "/CPackConfig.cmake", "-B", out.path()}, 300000);
        QVERIFY2(pack.exitCode == 0, pack.out.constData());
        const QStringList debs = QDir(out.path()).entryList({"tonewick_" + version + "_*.deb"}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        const QString deb = out.filePath(debs.first());

        const Run list = run("dpkg-deb", {"-c", deb});
        QCOMPARE(list.exitCode, 0);
        const QByteArray usrApp = "./usr/" TONEWICK_INSTALL_DIR;
        for (const QByteArray& entry : QByteArrayList{
                 usrApp + "/tonewick", usrApp + "/" TONEWICK_ALSA_MODULE, usrApp + "/" TONEWICK_SNDFILE_MODULE,
                 usrApp + "/" + tonewick::testing::kToneFiles[0], usrApp + "/" + tonewick::testing::kToneFiles[1],
                 usrApp + "/" + tonewick::testing::kToneFiles[2], usrApp + "/" + tonewick::testing::kToneFiles[3],
                 QByteArray("./usr/bin/tonewick-tones"), "./usr/bin/tonewick -> ../" TONEWICK_INSTALL_DIR "/tonewick",
                 "./usr/share/applications/" TONEWICK_APP_ID ".desktop",
                 "./usr/share/metainfo/" TONEWICK_APP_ID ".metainfo.xml",
                 "./usr/share/icons/hicolor/32x32/apps/" TONEWICK_APP_ID ".png",
                 "./usr/share/icons/hicolor/64x64/apps/" TONEWICK_APP_ID ".png",
                 "./usr/share/icons/hicolor/128x128/apps/" TONEWICK_APP_ID ".png", "./usr/share/man/man1/tonewick.1.gz",
                 "./usr/share/man/man1/tonewick-tones.1.gz", "./usr/share/doc/tonewick/copyright",
                 "./usr/share/doc/tonewick/changelog.gz"})
            QVERIFY2(list.out.contains(" " + entry + "\n"), qPrintable(entry + " missing from\n" + list.out));

        const Run fields = run("dpkg-deb", {"-f", deb, "Package", "Version", "Section", "Depends", "Recommends"});
        QCOMPARE(fields.exitCode, 0);
        QVERIFY(fields.out.contains("Package: tonewick\n"));
        QVERIFY(fields.out.contains("Version: " + version + "\n"));
        QVERIFY(fields.out.contains("Section: sound\n"));
        // Every library the program and its sound modules are linked to
        // (ALSA and libsndfile through the modules; Qt's GUI library carries
        // its X11 platform plugin) is named by the package that holds it here.
        const QRegularExpression depends(QStringLiteral("\nDepends: ([^\n]*)\n"));
        const QRegularExpressionMatch dependsLine = depends.match(QString::fromUtf8(fields.out));
        QVERIFY2(dependsLine.hasMatch(), fields.out.constData());
        QSet<QString> named;
        for (const QString& item : dependsLine.captured(1).split(QRegularExpression(QStringLiteral("[,|]"))))
            named.insert(item.trimmed().section(' ', 0, 0));
        QString why;
        const QMap<QString, QString> owners = linkedLibraryPackages(
            {buildDir + "/tonewick", buildDir + "/tonewick-pitch", buildDir + "/" TONEWICK_ALSA_MODULE,
             buildDir + "/" TONEWICK_SNDFILE_MODULE},
            &why);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        for (const QString& library : {QStringLiteral("libasound.so"), QStringLiteral("libsndfile.so")})
            QVERIFY2(
                std::any_of(owners.keyBegin(), owners.keyEnd(),
                            [&](const QString& l) { return l.startsWith(library); }),
                qPrintable(library + " is not among the linked libraries " + QStringList(owners.keys()).join(' ')));
        for (auto it = owners.cbegin(); it != owners.cend(); ++it)
            QVERIFY2(
                named.contains(it.value()),
                qPrintable(it.key() + "'s package " + it.value() + " is not in Depends: " + dependsLine.captured(1)));
        QVERIFY2(fields.out.contains("Recommends: pipewire-alsa | pulseaudio, qt6-wayland\n"), fields.out.constData());
        // Installed with its recommends on this machine's stack, it removes
        // nothing and leaves ALSA's default device a route to the server.
        const Run install = run("apt-get", {"-s", "-o", "Debug::NoLocking=1", "install", deb}, 120000);
        QVERIFY2(install.exitCode == 0 && !install.out.contains("\nRemv "), install.out.constData());
        auto installed = [](const char* package) {
            return run("dpkg-query", {"-W", "-f", "${db:Status-Status}", package}).out == "installed";
        };
        QVERIFY2(installed("pipewire-alsa") || installed("pulseaudio") || install.out.contains("\nInst pipewire-alsa "),
                 install.out.constData());

        // Debian's own checker: no error and no warning. Informational tags
        // (the compiler's .comment note left in by a plain strip) pass.
        const Run lintian = run("lintian", {"--fail-on", "error,warning", deb}, 300000);
        QVERIFY2(lintian.exitCode == 0, lintian.out.constData());
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
