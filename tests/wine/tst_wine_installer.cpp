// The Windows installer under Wine, as a user meets it, in the tests' private
// prefix: a silent install, its Start-menu entry and Add/Remove Programs entry,
// the installed program started from that entry (its window, and its start-up
// tone recorded from the private sound server), a second install over the
// first, a silent uninstall that leaves a file of the user's behind, and a
// copy moved to a folder given with /D=, whose uninstall removes that folder.
// The slots run in order, each on what the one before left.

#include "Bytes.h"
#include "Desktop.h"
#include "OnWineDesktop.h"
#include "PlayChecks.h"
#include "Product.h"
#include "Recording.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <cmath>

using namespace e2e;
using tonewick::bytes::readLe;

namespace {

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
const QStringList kInstalledFiles = {"tonewick.exe", "a.wav", "e.wav", "c.wav", "g.wav"};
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

using RegistryKey = QMap<QString, QString>;

// The machine's registry as Wine keeps it in the prefix (system.reg, written
// when the wineserver ends): each key's values, strings unescaped and dwords
// as decimal numbers. Keys of the 32-bit view lie under Wow6432Node.
QMap<QString, RegistryKey> readMachineRegistry()
{
    QMap<QString, RegistryKey> keys;
    QFile f(prefix() + "/system.reg");
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    static const QRegularExpression keyLine(QStringLiteral("^\\[(.*)\\] \\d+$"));
    static const QRegularExpression valueLine(QStringLiteral("^\"((?:[^\"\\\\]|\\\\.)*)\"=(.*)$"));
    const auto unescape = [](QString s) {
        QString out;
        for (int i = 0; i < s.size(); ++i)
            out += (s[i] == '\\' && i + 1 < s.size()) ? s[++i] : s[i];
        return out;
    };
    RegistryKey* current = nullptr;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).chopped(1);
        if (const auto m = keyLine.match(line); m.hasMatch()) {
            current = &keys[unescape(m.captured(1))];
        } else if (const auto v = valueLine.match(line); v.hasMatch() && current) {
            const QString data = v.captured(2);
            if (data.startsWith("dword:"))
                (*current)[unescape(v.captured(1))] = QString::number(data.mid(6).toUInt(nullptr, 16));
            else if (data.startsWith('"') && data.endsWith('"'))
                (*current)[unescape(v.captured(1))] = unescape(data.mid(1, data.size() - 2));
        }
    }
    return keys;
}

// The keys, in either view, whose DisplayName is the product's.
QStringList entriesOfTheProduct()
{
    QStringList found;
    const auto keys = readMachineRegistry();
    for (auto it = keys.begin(); it != keys.end(); ++it)
        if (it.key().contains("\\Uninstall\\", Qt::CaseInsensitive)
            && it.value().value("DisplayName") == QStringLiteral(TONEWICK_PRODUCT_NAME))
            found << it.key();
    return found;
}

// A shell link's target (LinkInfo's local base path) and working folder.
struct ShellLink {
    QString target;
    QString workingDir;
};

bool readShellLink(const QByteArray& b, ShellLink* link, QString* error)
{
    static const QByteArray kLinkClsid = QByteArray::fromHex("0114020000000000c000000000000046");
    if (readLe(b, 0, 4) != 0x4c || b.mid(4, 16) != kLinkClsid) {
        *error = "no shell link header";
        return false;
    }
    enum : uint32_t { HasIdList = 0x1, HasLinkInfo = 0x2, IsUnicode = 0x80 };
    const uint32_t flags = readLe(b, 0x14, 4);
    int64_t pos = 0x4c;
    if (flags & HasIdList)
        pos += 2 + readLe(b, pos, 2);
    if (!(flags & HasLinkInfo)) {
        *error = "the link has no LinkInfo, so no target path";
        return false;
    }
    const auto ansiAt = [&b](int64_t at) { return QString::fromLatin1(b.mid(at).constData()); };
    const auto utf16At = [&b](int64_t at, int64_t chars) {
        QString s;
        for (int64_t i = 0; i < chars && at + 2 * i + 2 <= b.size(); ++i) {
            const char16_t c = char16_t(readLe(b, at + 2 * i, 2));
            if (chars < 0 && c == 0)
                break;
            s += QChar(c);
        }
        return s;
    };
    const uint32_t infoSize = readLe(b, pos, 4), infoHeader = readLe(b, pos + 4, 4), infoFlags = readLe(b, pos + 8, 4);
    if (!(infoFlags & 1)) {
        *error = "the link's target is not a local path";
        return false;
    }
    link->target = infoHeader >= 0x24 ? utf16At(pos + readLe(b, pos + 0x1c, 4), -1)
                                      : ansiAt(pos + readLe(b, pos + 0x10, 4)) + ansiAt(pos + readLe(b, pos + 0x18, 4));
    pos += infoSize;
    // The strings that follow, in this order, each present by its flag.
    for (uint32_t flag : {0x4u, 0x8u, 0x10u, 0x20u, 0x40u}) {
        if (!(flags & flag))
            continue;
        const int64_t chars = readLe(b, pos, 2);
        QString s = flags & IsUnicode ? utf16At(pos + 2, chars) : QString::fromLatin1(b.mid(pos + 2, chars));
        while (s.endsWith(QChar(0)))
            s.chop(1);
        if (flag == 0x10)
            link->workingDir = s;
        pos += 2 + chars * (flags & IsUnicode ? 2 : 1);
    }
    if (pos > b.size()) {
        *error = "the link is cut short";
        return false;
    }
    return true;
}

// The Start-menu entry, read.
bool readStartMenuEntry(ShellLink* link, QString* error)
{
    QFile f(hostPath(kShortcut));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = "no Start-menu entry at " + kShortcut;
        return false;
    }
    return readShellLink(f.readAll(), link, error);
}

// Runs a Windows program in the prefix and waits until all it started has
// ended: an installer and an uninstaller return before their work is done.
bool runToTheEnd(const QStringList& wineArgs, QString* error)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("wine"), wineArgs);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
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

} // namespace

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
    void movingToAnotherFolder();

private:
    void removeAnyCopy();
    bool uninstallQuietly(QString* error);

    QString m_installer;
};

void tst_wine_installer::initTestCase()
{
    QVERIFY2(!prefix().isEmpty(), "run through ctest: the Wine fixture sets WINEPREFIX");
    QVERIFY2(!QStandardPaths::findExecutable("parecord").isEmpty(),
             "parecord is missing (Debian package pulseaudio-utils)");
    m_installer = qEnvironmentVariable("TONEWICK_WINDOWS_INSTALLER");
    QVERIFY(QDir().mkpath(workDir()));
    removeAnyCopy();
}

void tst_wine_installer::cleanupTestCase()
{
    QProcess::execute(QStringLiteral("wineserver"), {QStringLiteral("-k")});
    removeAnyCopy();
}

// What an earlier run that failed half-way may have left in the shared prefix.
void tst_wine_installer::removeAnyCopy()
{
    for (const QString& dir : {kInstalledDir, kElsewhere})
        QDir(hostPath(dir)).removeRecursively();
    QDir().rmdir(QFileInfo(hostPath(kElsewhere)).path());
    QFile::remove(hostPath(kShortcut));
    if (!entriesOfTheProduct().isEmpty()) {
        QString error;
        if (!runToTheEnd({"reg", "delete", "HKLM\\" + kEntryKey, "/reg:64", "/f"}, &error))
            qWarning().noquote() << error;
    }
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
    QVERIFY2(runToTheEnd({m_installer, "/S"}, &error), qPrintable(error));
    const QStringList files = filesBelow(hostPath(kInstalledDir));
    for (const QString& name : kInstalledFiles)
        QVERIFY2(files.contains(name), qPrintable("installed: " + files.join(", ")));
    QVERIFY2(!QFileInfo::exists(hostPath("C:\\Program Files (x86)\\" TONEWICK_WINDOWS_FOLDER)),
             "installed in the 32-bit Program Files");
}

void tst_wine_installer::startMenuEntry()
{
    ShellLink link;
    QString error;
    QVERIFY2(readStartMenuEntry(&link, &error), qPrintable(error));
    QCOMPARE(link.target, kProgram);
    QCOMPARE(link.workingDir, kInstalledDir);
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
    const RegistryKey entry = readMachineRegistry().value(kEntryKey);
    QVERIFY2(!entry.isEmpty(), qPrintable("no key " + kEntryKey + " in the 64-bit view"));
    QCOMPARE(entry.value(value), expected);
}

void tst_wine_installer::estimatedSize()
{
    // In KiB, close to what the installed files take.
    qint64 bytes = 0;
    for (const QString& name : filesBelow(hostPath(kInstalledDir)))
        if (name != "Uninstall.exe")
            bytes += QFileInfo(hostPath(kInstalledDir) + "/" + name).size();
    const double estimated = readMachineRegistry().value(kEntryKey).value("EstimatedSize").toDouble();
    QVERIFY2(estimated >= 0.98 * bytes / 1024 && estimated <= 1.02 * bytes / 1024,
             qPrintable(QStringLiteral("estimated size %1 KiB for %2 bytes").arg(estimated).arg(bytes)));
}

void tst_wine_installer::installedProgramStarts()
{
    // Started as from the Start menu: through its entry.
    QString error;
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

void tst_wine_installer::installingAgainLeavesOneCopy()
{
    // A file of the user's, which no install or uninstall may take.
    QFile notes(hostPath(kInstalledDir) + "/" + kUserFile);
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("A a little flat\n");
    notes.close();

    QString error;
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
    const QString command = readMachineRegistry().value(kEntryKey).value("QuietUninstallString");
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
    QVERIFY2(uninstallQuietly(&error), qPrintable(error));
    QCOMPARE(filesBelow(hostPath(kInstalledDir)), QStringList{kUserFile});
    QVERIFY2(!QFileInfo::exists(hostPath(kShortcut)), "the Start-menu entry is left");
    QCOMPARE(entriesOfTheProduct(), QStringList{});
    QVERIFY(QDir(hostPath(kInstalledDir)).removeRecursively());
}

void tst_wine_installer::movingToAnotherFolder()
{
    // Installed in Program Files, then again with /D= elsewhere: the first
    // copy is uninstalled, its emptied folder with it, and the entry and
    // the Start-menu entry follow the new copy.
    QString error;
    QVERIFY2(runToTheEnd({m_installer, "/S"}, &error), qPrintable(error));
    QVERIFY2(installToTheEnd(m_installer, kElsewhere, &error), qPrintable(error));
    QVERIFY2(!QFileInfo::exists(hostPath(kInstalledDir)), "the first copy's folder is left");
    const QStringList files = filesBelow(hostPath(kElsewhere));
    for (const QString& name : kInstalledFiles)
        QVERIFY2(files.contains(name), qPrintable("installed: " + files.join(", ")));
    QCOMPARE(entriesOfTheProduct(), QStringList{kEntryKey});
    QCOMPARE(readMachineRegistry().value(kEntryKey).value("InstallLocation"), kElsewhere);
    ShellLink link;
    QVERIFY2(readStartMenuEntry(&link, &error), qPrintable(error));
    QCOMPARE(link.target, kElsewhere + "\\tonewick.exe");

    // With nothing of the user's in it, the folder goes with the uninstall.
    QVERIFY2(uninstallQuietly(&error), qPrintable(error));
    QVERIFY2(!QFileInfo::exists(hostPath(kElsewhere)), "the emptied folder is left");
    QCOMPARE(entriesOfTheProduct(), QStringList{});
}

int main(int argc, char* argv[])
{
    return e2e::runOnWineDesktop<tst_wine_installer>(argc, argv, "TONEWICK_WINDOWS_INSTALLER");
}

#include "tst_wine_installer.moc"
