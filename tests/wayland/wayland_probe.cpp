// The tuning window as the program starts and shows it (runProgram, as main), driven
// line by line from stdin by tst_wayland, since weston takes no input from
// outside. Answers on stdout, one line a command:
//   facts           framed=0|1 dpr=R frame=W,H client=X,Y,W,H titleBar=H border=B
//                   buttons=NAME|... focus=NAME (the control the keyboard goes to)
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
#include "ProgramRun.h"
#include "FakeSoundPlayers.h"
#include "TitleBarFrame.h"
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

#include <cerrno>
#include <cstdio>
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

// Drives the window the program shows: made with it, before it is shown, and
// gone with it.
class Driver : public QObject {
public:
    explicit Driver(frmTune& window) : QObject(&window), window_(window)
    {
        // Once the event loop runs, the window is shown.
        QMetaObject::invokeMethod(this, &Driver::begin, Qt::QueuedConnection);
    }

private:
    void begin()
    {
        top_ = window_.window();
        frame_ = dynamic_cast<tonewick::TitleBarFrame*>(top_);
        top_->windowHandle()->installEventFilter(&counter_);
        input_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(input_, &QSocketNotifier::activated, this, &Driver::input);
        // Shown once the first frame is drawn.
        settle();
        answer(QStringLiteral("shown"));
    }

    // Three frames drawn, so that the compositor has answered what went before.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            const int before = counter_.frames;
            top_->update();
            top_->windowHandle()->requestUpdate();
            QEventLoop loop;
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (counter_.frames > before)
                    loop.quit();
            });
            poll.start(5);
            // A hidden window gets no frames: give up on this one after a while.
            QTimer::singleShot(1000, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }

    void request(const QString& name)
    {
        if (name == QLatin1String("showMaximized")) {
            window_.showMaximized();
        } else if (name == QLatin1String("setWindowState")) {
            window_.setWindowState(Qt::WindowMaximized);
        } else if (name == QLatin1String("showMinimized")) {
            window_.showMinimized();
        } else if (name == QLatin1String("showFullScreen")) {
            window_.showFullScreen();
        } else if (name == QLatin1String("doubleClickTitleBar") && frame_) {
            QWidget* bar = frame_->titleBar();
            const QPointF at(bar->width() / 3.0, bar->height() / 2.0);
            QMouseEvent press(QEvent::MouseButtonDblClick, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(bar, &press);
        }
    }

    // What the descriptor holds, line by line: two lines may come in one
    // read, and stdio's buffer would keep the second from the notifier. Off
    // while a command runs, for some draw frames in an event loop of their own.
    void input()
    {
        char chunk[512];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            return;
        if (got <= 0) {
            QCoreApplication::exit(3); // the driver went away
            return;
        }
        pending_.append(chunk, got);
        input_->setEnabled(false);
        for (qsizetype end; (end = pending_.indexOf('\n')) >= 0;) {
            const QByteArray line = pending_.left(end);
            pending_.remove(0, end + 1);
            command(QString::fromLocal8Bit(line).trimmed());
            if (closing_)
                return; // what follows is the program's own ending
        }
        input_->setEnabled(true);
    }

    void command(const QString& line)
    {
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString argument = line.section(QLatin1Char(' '), 1);
        if (command == QLatin1String("facts")) {
            QStringList buttons;
            if (frame_)
                for (auto* b : frame_->titleBar()->findChildren<QAbstractButton*>())
                    buttons << b->accessibleName();
            const QRect client(window_.mapTo(top_, QPoint(0, 0)), window_.size());
            // Weston's headless output has no keyboard to give: the control
            // that takes it once the window is active.
            QWidget* focus = top_->focusWidget();
            answer(QStringLiteral(
                       "framed=%1 dpr=%2 frame=%3,%4 client=%5,%6,%7,%8 titleBar=%9 border=%10 buttons=%11 focus=%12")
                       .arg(frame_ ? 1 : 0)
                       .arg(top_->devicePixelRatioF())
                       .arg(top_->width())
                       .arg(top_->height())
                       .arg(client.x())
                       .arg(client.y())
                       .arg(client.width())
                       .arg(client.height())
                       .arg(frame_ ? frame_->titleBar()->height() : 0)
                       .arg(frame_ ? tonewick::TitleBarFrame::kBorder : 0)
                       .arg(buttons.join(QLatin1Char('|')))
                       .arg(focus ? focus->objectName() : QString()));
        } else if (command == QLatin1String("grab")) {
            top_->grab().toImage().save(argument);
            answer(QStringLiteral("grabbed"));
        } else if (command == QLatin1String("request")) {
            request(argument);
            settle();
            answer(QStringLiteral("done"));
        } else if (command == QLatin1String("font")) {
            QFont font(argument.section(QLatin1Char(' '), 1));
            font.setPointSizeF(argument.section(QLatin1Char(' '), 0, 0).toDouble());
            QApplication::setFont(font);
            settle();
            answer(QStringLiteral("done"));
        } else if (command == QLatin1String("captions")) {
            answer(captionFaults(window_));
        } else if (command == QLatin1String("ping")) {
            answer(QStringLiteral("pong"));
        } else if (command == QLatin1String("close")) {
            closing_ = true;
            if (frame_)
                frame_->closeButton()->click();
            else
                window_.close();
        } else {
            answer(QStringLiteral("unknown: ") + line);
        }
    }

    frmTune& window_;
    QWidget* top_ = nullptr;
    tonewick::TitleBarFrame* frame_ = nullptr;
    FrameCounter counter_;
    QSocketNotifier* input_ = nullptr;
    QByteArray pending_;
    bool closing_ = false;
};

} // namespace

int main(int argc, char* argv[])
{
    // Only what is asked plays; the start-up tone is silent anyway.
    tonewick::testing::SilentSoundPlayer sound;
    return tonewick::runProgram(argc, argv, sound, "/nowhere", [](frmTune& window) { new Driver(window); });
}
