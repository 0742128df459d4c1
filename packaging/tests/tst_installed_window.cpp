// Runs an installed program by the command line given (in a clean chroot, by
// clean-install) in the private Xvfb: its window appears, it stays up while
// its start-up tone plays into ALSA's file plugin, and it ends with status 0
// when the window is closed. The recording must be the tone, whole.
// Usage: tst_installed_window XVFB_DIR ROOT RECORDING -- COMMAND...
//        tst_installed_window --asoundrc RECORDING   prints the ~/.asoundrc
// ROOT is where the package is installed, RECORDING a path below it.

#include "Desktop.h"
#include "PlayedTone.h"
#include "Product.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <cstdio>

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int fail(const QString& why)
{
    std::fprintf(stderr, "FAIL: %s\n", qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args[0] == "--asoundrc") {
        std::fputs(played::asoundrc(QFile::encodeName(args[1])).constData(), stdout);
        return 0;
    }
    if (args.indexOf("--") != 3 || args.size() < 5) {
        std::fprintf(stderr, "usage: tst_installed_window XVFB_DIR ROOT RECORDING -- COMMAND...\n");
        return 2;
    }
    const QString root = args[1];
    const QString recording = root + args[2];
    const QByteArray tone = contents(root + "/usr/" TONEWICK_INSTALL_DIR "/a.wav");
    const QStringList command = args.mid(4);

    QString error;
    if (!e2e::Desktop::useDisplayOf(args[0], &error))
        return fail(error);
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(command.first(), command.mid(1));
    if (!program.waitForStarted())
        return fail("could not start " + command.join(' '));
    auto stop = qScopeGuard([&] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    });

    // One that cannot start (a library missing) ends at once.
    if (program.waitForFinished(1000))
        return fail(QString("the program ended at once, status %1").arg(program.exitCode()));

    e2e::Desktop desk;
    // Any process's: the command may start the program through another.
    if (!desk.findWindow(0, QStringLiteral(TONEWICK_PRODUCT_NAME), 60000, &error))
        return fail("no window: " + error);

    // The tone comes about three seconds after the start and lasts two; wait
    // until the recording stops growing at the tone's length.
    const qint64 want = played::toneData(tone).size();
    QElapsedTimer waited, still;
    waited.start();
    still.start();
    qint64 last = -1;
    while (waited.elapsed() < 30000 && program.state() == QProcess::Running) {
        program.waitForFinished(200);
        const qint64 size = QFileInfo(recording).size();
        if (size != last) {
            last = size;
            still.restart();
        } else if (size >= want && still.elapsed() > 1500) {
            break;
        }
    }
    if (program.state() != QProcess::Running)
        return fail(QString("the program ended by itself, status %1").arg(program.exitCode()));
    const QString differs = played::differences(contents(recording), tone);
    if (!differs.isEmpty())
        return fail("the start-up tone did not reach the device whole: " + differs);
    if (!desk.findWindow(0, QStringLiteral(TONEWICK_PRODUCT_NAME), 1000, &error))
        return fail("the window went away: " + error);

    if (!desk.close())
        return fail("could not close the window: " + desk.lastError());
    if (!program.waitForFinished(10000))
        return fail("the program went on after its window was closed");
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
        return fail(QString("closed, the program ended with status %1").arg(program.exitCode()));
    std::printf("the installed program started, played its start-up tone and ended when closed\n");
    return 0;
}
