// The executable's folder comes from the system, whatever the program was
// started as and wherever from.

#include "ExecutableFolder.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>

namespace {

QString selfPath;

// Runs a copy of this test, as program, from workingDir, with argv[0] given
// as name; returns the folder it reports.
QByteArray folderReportedBy(const QString& program, const QString& workingDir)
{
    QProcess process;
    process.setWorkingDirectory(workingDir);
    process.setProgram(program);
    process.setArguments({QStringLiteral("--print-folder")});
    process.start();
    if (!process.waitForFinished(10000))
        return "(did not finish)";
    return process.readAllStandardOutput();
}

} // namespace

class TestExecutableFolder : public QObject {
    Q_OBJECT

private slots:
    void isTheResolvedFolderOfTheExecutable();
    void keepsAFolderNameAsItsBytes();
};

void TestExecutableFolder::isTheResolvedFolderOfTheExecutable()
{
    // Started through a symbolic link in another folder, from a third one.
    QTemporaryDir links;
    QTemporaryDir elsewhere;
    QVERIFY(links.isValid() && elsewhere.isValid());
    const QString link = links.filePath("tonewick-link");
    QVERIFY(QFile::link(selfPath, link));
    QCOMPARE(folderReportedBy(link, elsewhere.path()), QFile::encodeName(QFileInfo(selfPath).path()));
}

void TestExecutableFolder::keepsAFolderNameAsItsBytes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("Stimmgerät ギター dir"));
    QVERIFY(QDir().mkpath(folder));
    const QString copy = folder + QStringLiteral("/copy");
    QVERIFY(QFile::copy(selfPath, copy));
    QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner));
    QCOMPARE(folderReportedBy(copy, dir.path()), QFile::encodeName(folder));
}

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--print-folder") == 0) {
        std::fputs(tonewick::executableFolder().c_str(), stdout);
        return 0;
    }
    // CTest starts this test by its full path.
    selfPath = QFileInfo(QFile::decodeName(argv[0])).canonicalFilePath();
    TestExecutableFolder test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_executable_folder.moc"
