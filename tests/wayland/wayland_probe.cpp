// The tuning window as the program shows it (showOnDesktop, as in main), driven
// line by line from stdin by tst_wayland, since weston takes no input from
// outside. Answers on stdout, one line a command:
//   facts           framed=0|1 dpr=R frame=W,H client=X,Y,W,H titleBar=H buttons=NAME|...
//                   focus=NAME (the control the keyboard goes to)
//   grab FILE       the top-level window as Qt draws it, in device pixels
//   request NAME    a maximise or minimise request (see requests below), then
//                   three frames drawn, so that the compositor has answered
//   ping            pong
//   font SIZE FACE  the desktop's font changed to FACE at SIZE points, then
//                   three frames drawn; "done"
//   captions        "whole", or each captioned control whose text is cut or
//                   near its frame as drawn on this screen, and why
//   close           the title bar's close button (the window's own close
//                   where there is no title bar of ours); the program ends
#include "CaptionPixels.h"
#include "ControlTable.h"
#include "SilentSoundPlayer.h"
#include "TitleBarFrame.h"
#include "WaylandExit.h"
#include "frmTune.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <map>
#include <unistd.h>

namespace {

// Counts the frames Qt is asked to draw for a window: on Wayland each comes
// once the compositor has shown the one before.
class FrameCounter : public QObject {
public:
    int frames = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++frames;
        return false;
    }
};

void answer(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Every caption and label of the window judged on its drawn pixels, on the
// compositor's screen and scale.
QString captionFaults(const QWidget& window)
{
    QStringList faults;
    for (const tonewick::layout::Control* c : tonewick::layout::creationOrder) {
        if (c->caption.empty())
            continue;
        const QString name = QString::fromUtf8(c->name.data(), qsizetype(c->name.size()));
        auto* control = window.findChild<QWidget*>(name);
        const QString fault = control
            ? captionpixels::textFault(control, c->kind == tonewick::layout::Kind::CommandButton)
            : QStringLiteral("missing");
        if (!fault.isEmpty())
            faults << name + QStringLiteral(": ") + fault;
    }
    return faults.isEmpty() ? QStringLiteral("whole") : faults.join(QStringLiteral("; "));
}

// Shows the window and answers until it is closed; the event loop's status.
int run(QApplication& app)
{
    tonewick::testing::SilentSoundPlayer sound;
    frmTune window(sound, "/nowhere");
    const auto frame = tonewick::showOnDesktop(window);
    QWidget* top = frame ? static_cast<QWidget*>(frame.get()) : &window;
    // Only what is asked plays; the start-up tone is silent anyway.
    FrameCounter counter;
    top->windowHandle()->installEventFilter(&counter);

    auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            const int before = counter.frames;
            top->update();
            top->windowHandle()->requestUpdate();
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (counter.frames > before)
                    loop.quit();
            });
            poll.start(5);
            // A hidden window gets no frames: give up on this one after a while.
            QTimer::singleShot(1000, &loop, &QEventLoop::quit);
            loop.exec();
        }
    };

    const std::map<QString, std::function<void()>> requests{
        {"showMaximized", [&] { window.showMaximized(); }},
        {"setWindowState", [&] { window.setWindowState(Qt::WindowMaximized); }},
        {"showMinimized", [&] { window.showMinimized(); }},
        {"showFullScreen", [&] { window.showFullScreen(); }},
        {"doubleClickTitleBar",
         [&] {
             QWidget* bar = frame ? frame->titleBar() : nullptr;
             if (!bar)
                 return;
             const QPointF at(bar->width() / 3.0, bar->height() / 2.0);
             QMouseEvent press(QEvent::MouseButtonDblClick, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                               Qt::NoModifier);
             QApplication::sendEvent(bar, &press);
         }},
    };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[512];
        if (!std::fgets(buffer, sizeof buffer, stdin)) {
            app.exit(3); // the driver went away
            return;
        }
        const QString line = QString::fromLocal8Bit(buffer).trimmed();
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString argument = line.section(QLatin1Char(' '), 1);
        if (command == QLatin1String("facts")) {
            QStringList buttons;
            if (frame)
                for (auto* b : frame->titleBar()->findChildren<QAbstractButton*>())
                    buttons << b->accessibleName();
            const QRect client(window.mapTo(top, QPoint(0, 0)), window.size());
            // Weston's headless output has no keyboard to give: the control
            // that takes it once the window is active.
            QWidget* focus = top->focusWidget();
            answer(QStringLiteral("framed=%1 dpr=%2 frame=%3,%4 client=%5,%6,%7,%8 titleBar=%9 buttons=%10 focus=%11")
                       .arg(frame ? 1 : 0)
                       .arg(top->devicePixelRatioF())
                       .arg(top->width())
                       .arg(top->height())
                       .arg(client.x())
                       .arg(client.y())
                       .arg(client.width())
                       .arg(client.height())
                       .arg(frame ? frame->titleBar()->height() : 0)
                       .arg(buttons.join(QLatin1Char('|')))
                       .arg(focus ? focus->objectName() : QString()));
        } else if (command == QLatin1String("grab")) {
            top->grab().toImage().save(argument);
            answer(QStringLiteral("grabbed"));
        } else if (command == QLatin1String("request") && requests.count(argument)) {
            requests.at(argument)();
            settle();
            answer(QStringLiteral("done"));
        } else if (command == QLatin1String("font")) {
            QFont font(argument.section(QLatin1Char(' '), 1));
            font.setPointSizeF(argument.section(QLatin1Char(' '), 0, 0).toDouble());
            QApplication::setFont(font);
            settle();
            answer(QStringLiteral("done"));
        } else if (command == QLatin1String("captions")) {
            answer(captionFaults(window));
        } else if (command == QLatin1String("ping")) {
            answer(QStringLiteral("pong"));
        } else if (command == QLatin1String("close")) {
            input.setEnabled(false); // what follows is the program's own ending
            if (frame)
                frame->closeButton()->click();
            else
                window.close();
        } else {
            answer(QStringLiteral("unknown: ") + line);
        }
    });

    // Shown once the first frame is drawn.
    settle();
    answer(QStringLiteral("shown"));
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Ends as the program does.
    return tonewick::endOfRun(run(app));
}
