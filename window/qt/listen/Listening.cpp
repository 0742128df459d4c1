#include "Listening.h"

#include "ListenLayout.h"
#include "LogCategories.h"
#include "TitleBarFrame.h"
#include "frmListen.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QWidget>

#include <cstdio>

namespace tonewick {

namespace {

using Steady = std::chrono::steady_clock;

} // namespace

Listening::Listening(QWidget& tuningWindow, TargetsFrom targets, CaptureMaker capture)
    : QObject(&tuningWindow),
      tuning_(tuningWindow),
      core_({std::move(targets), std::move(capture),
             // The core's calls from the device, on the window's thread;
             // dropped with this object.
             [this](std::function<void()> call) {
                 QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
             },
             [](const std::string& line) { std::fprintf(stderr, "tonewick: %s\n", line.c_str()); },
             [](const std::string& note) { qCDebug(lcListening, "%s", note.c_str()); }, [] { return Steady::now(); }})
{
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    connect(&wake_, &QTimer::timeout, this, &Listening::refresh);
    core_.onChange([this] { refresh(); });
}

Listening::~Listening()
{
    // No more of the device's calls from here on.
    core_.close();
    frame_.reset();
}

void Listening::open()
{
    if (window_) {
        QWidget* top = frame_ ? static_cast<QWidget*>(frame_.get()) : window_.get();
        top->raise();
        top->activateWindow();
        return;
    }
    window_ = std::make_unique<frmListen>();
    connect(window_.get(), &frmListen::closed, this, &Listening::closeWindow, Qt::QueuedConnection);

    place();
    // The tuning window may not be placed yet (with --listen, before the
    // window manager has framed and placed it): placed again as it moves,
    // until the player moves the Listen window.
    following_ = true;
    tuning_.installEventFilter(this);
    window_->installEventFilter(this);
    frame_ = showOnDesktop(*window_);
    if (frame_)
        frame_->installEventFilter(this);

    core_.open(Steady::now());
    refresh();
}

void Listening::place()
{
    // Beside the tuning window, its frame as the tuning window's is.
    const QRect tuning = tuning_.frameGeometry();
    const QSize extra = tuning.size() - tuning_.size();
    const QSize size = window_->size() + extra;
    if (QScreen* screen = tuning_.screen()) {
        const QRect s = screen->availableGeometry();
        const auto p = listen::layout::besideTuningWindow(
            {tuning.x(), tuning.y(), tuning.width(), tuning.height()}, size.width(), size.height(),
            {s.x(), s.y(), s.width(), s.height()}, listen::layout::kGapToTuningWindow);
        placedAt_ = QPoint(p.x, p.y);
        window_->move(placedAt_);
    }
}

bool Listening::eventFilter(QObject* watched, QEvent* event)
{
    // Our own title bar's frame is the top window there, placed by the
    // compositor.
    if (window_ && !frame_ && following_ && event->type() == QEvent::Move) {
        if (watched == &tuning_)
            place();
        else if (watched == window_.get() && window_->pos() != placedAt_)
            following_ = false;
    }
    if (frame_ && watched == frame_.get() && event->type() == QEvent::Close)
        QMetaObject::invokeMethod(this, &Listening::closeWindow, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void Listening::closeWindow()
{
    if (!window_)
        return;
    // The device closes on its own thread; the detector's buffers go.
    core_.close();
    wake_.stop();
    following_ = false;
    tuning_.removeEventFilter(this);
    frame_.reset();
    window_->hide();
    window_.release()->deleteLater();
}

void Listening::playStarting(int stringIndex)
{
    if (!window_ || stringIndex < 0)
        return;
    core_.playStarting(stringIndex, Steady::now());
    refresh();
    // Painted now: the play blocks the window's thread until it ends.
    window_->repaint();
}

void Listening::playEnded()
{
    if (!window_)
        return;
    core_.playEnded(Steady::now());
    refresh();
}

void Listening::choose(int stringIndex)
{
    core_.choose(stringIndex);
    refresh();
}

void Listening::refresh()
{
    if (!window_)
        return;
    const auto now = Steady::now();
    const listen::Listener::Step step = core_.step(now);
    const listen::Display& d = step.display;
    if (!(d == window_->shown())) {
        // A string newly shown, on the monotonic clock: what bench/listen
        // times from a pluck's onset.
        if (d.phase == listen::Phase::Reading && !d.stringText.empty() && d.stringText != window_->shown().stringText)
            qCDebug(lcListening, "shown %s at %lld ns", d.stringText.c_str(),
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count()));
        window_->showDisplay(d);
    }
    if (step.told)
        window_->announce(QString::fromStdString(*step.told));
    if (step.wake) {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*step.wake - now).count();
        wake_.start(static_cast<int>(std::max<long long>(1, ms)));
    } else {
        wake_.stop();
    }
}

void ListeningObserver::playStarting(int stringIndex)
{
    if (listening_)
        listening_->playStarting(stringIndex);
}

void ListeningObserver::played(int)
{
    if (listening_)
        listening_->playEnded();
}

void ListeningObserver::chosen(int stringIndex)
{
    if (listening_)
        listening_->choose(stringIndex);
}

void ListeningObserver::noneChosen()
{
    if (listening_)
        listening_->choose(-1);
}

void offerListening(QWidget& tuningWindow, Listening& listening)
{
    auto* listen = new QAction(QStringLiteral("Listen…"), &tuningWindow);
    listen->setObjectName(QStringLiteral("actListen"));
    listen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    listen->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(listen, &QAction::triggered, &listening, &Listening::open);
    // Added to the window itself, so the shortcut works without the menu ever being opened.
    tuningWindow.addAction(listen);

    // The menu at the pointer, or for the keys at the focused control.
    const auto menuAt = [&tuningWindow, listen](QPoint global) {
        // Built afresh for each showing; the action belongs to the tuning window and outlives it.
        QMenu menu(&tuningWindow);
        menu.setObjectName(QStringLiteral("mnuTune"));
        menu.addAction(listen);
        menu.exec(global);
    };
    tuningWindow.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&tuningWindow, &QWidget::customContextMenuRequested, &tuningWindow,
                     [&tuningWindow, menuAt](QPoint at) { menuAt(tuningWindow.mapToGlobal(at)); });
    auto* shiftF10 = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), &tuningWindow);
    QObject::connect(shiftF10, &QShortcut::activated, &tuningWindow, [&tuningWindow, menuAt] {
        QWidget* focus = tuningWindow.focusWidget() ? tuningWindow.focusWidget() : &tuningWindow;
        menuAt(focus->mapToGlobal(focus->rect().center()));
    });
}

} // namespace tonewick
