// The Debian package that scripts/package deb made (and lintian checked
// there): its contents and fields, its Depends against the libraries the
// program is linked to, and packing refused where those cannot be found.

#include "RunProgram.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "Product.h"
#include "ToneFiles.h"

#include <algorithm>

using namespace packaging;

namespace {

const QString buildDir = QStringLiteral(BUILD_DIR);
const QString packageBuildDir = QStringLiteral(PACKAGE_BUILD_DIR);
const QByteArray version = TONEWICK_VERSION;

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

class TestDebianPackage : public QObject {
    Q_OBJECT

private slots:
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
        const QString deb = builtPackage(packageBuildDir);
        QVERIFY2(!deb.isEmpty(), qPrintable("no package in " + packageBuildDir));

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
            {packageBuildDir + "/tonewick", packageBuildDir + "/tonewick-pitch",
             packageBuildDir + "/" TONEWICK_ALSA_MODULE, packageBuildDir + "/" TONEWICK_SNDFILE_MODULE},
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

        // lintian checked it where it was made (scripts/package).
    }
};

QTEST_GUILESS_MAIN(TestDebianPackage)
#include "tst_debian_package.moc"
