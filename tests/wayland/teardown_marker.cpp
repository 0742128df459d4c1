// Loaded into the real program (LD_PRELOAD) by tst_wayland. It prints
// "teardown ran" on stderr from a post-routine, which Qt calls as it tears the
// application down, and ends the program as TONEWICK_ENDING says, once a
// window of it is on the screen:
//   close    the window asked to close, as the compositor's close asks it
//   exit:N   the event loop ended with status N
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

void marker()
{
    std::fputs("teardown ran\n", stderr);
    std::fflush(stderr);
}

void endOnceShown()
{
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            if (!w->isExposed())
                continue;
            poll->stop();
            const QByteArray ending = qgetenv("TONEWICK_ENDING");
            if (ending.startsWith("exit:"))
                QCoreApplication::exit(ending.mid(5).toInt());
            else
                w->close();
            return;
        }
    });
    poll->start(20);
}

// With the application made, before its event loop runs.
void started()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), endOnceShown, Qt::QueuedConnection);
}

const bool hooked = (qAddPreRoutine(started), qAddPostRoutine(marker), true);

} // namespace
