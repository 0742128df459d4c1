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

std::unique_ptr<SoundCapture> alsaCapture(SoundCapture::Listener listener)
{
    return std::make_unique<SoundCapture>(std::move(listener));
}

} // namespace

Listening::Listening(QWidget& tuningWindow, TargetsFrom targets, CaptureMaker capture)
    : QObject(&tuningWindow),
      tuning_(tuningWindow),
      targetsFrom_(std::move(targets)),
      makeCapture_(capture ? std::move(capture) : CaptureMaker(alsaCapture))
{
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
    connect(&wake_, &QTimer::timeout, this, &Listening::refresh);
}

Listening::~Listening()
{
    // No more of the device's calls from here on.
    capture_.reset();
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
    if (!model_) {
        model_.emplace(targetsFrom_ ? targetsFrom_() : strings::equalTempered());
        const auto& t = model_->targets();
        qCDebug(lcListening, "targets %.3f %.3f %.3f %.3f Hz", t[0], t[1], t[2], t[3]);
    }
    window_ = std::make_unique<frmListen>();
    connect(window_.get(), &frmListen::closed, this, &Listening::closeWindow, Qt::QueuedConnection);

    // Beside the tuning window, its frame as the tuning window's is.
    const QRect tuning = tuning_.frameGeometry();
    const QSize extra = tuning.size() - tuning_.size();
    const QSize size = window_->size() + extra;
    if (QScreen* screen = tuning_.screen()) {
        const QRect s = screen->availableGeometry();
        const auto p = listen::layout::besideTuningWindow(
            {tuning.x(), tuning.y(), tuning.width(), tuning.height()}, size.width(), size.height(),
            {s.x(), s.y(), s.width(), s.height()}, listen::layout::kGapToTuningWindow);
        window_->move(p.x, p.y);
    }
    frame_ = showOnDesktop(*window_);
    if (frame_)
        frame_->installEventFilter(this);

    const auto now = Steady::now();
    model_->faultCleared(now);
    lastFault_.clear();
    (void)model_->announcement(now);
    refresh();

    // Each call comes on the capture's thread, where the detector runs:
    // the window's thread wakes only for what it shows.
    ear_ = std::make_shared<listen::Ear>();
    SoundCapture::Listener listener;
    listener.audio = [this, ear = ear_](std::span<const float> samples, unsigned rate, Steady::time_point end) {
        if (const auto hz = ear->heard(samples, rate, end))
            QMetaObject::invokeMethod(this, [this, hz = *hz, end] { heard(hz, end); }, Qt::QueuedConnection);
        return ear->settling();
    };
    listener.fault = [this, ear = ear_](const std::string& line) {
        ear->restart();
        QMetaObject::invokeMethod(this, [this, line] { faulted(line); }, Qt::QueuedConnection);
    };
    listener.back = [this, ear = ear_] {
        ear->restart();
        QMetaObject::invokeMethod(this, [this] { back(); }, Qt::QueuedConnection);
    };
    capture_ = makeCapture_(std::move(listener));
}

bool Listening::eventFilter(QObject* watched, QEvent* event)
{
    if (frame_ && watched == frame_.get() && event->type() == QEvent::Close)
        QMetaObject::invokeMethod(this, &Listening::closeWindow, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void Listening::closeWindow()
{
    if (!window_)
        return;
    // The device closes on its own thread; the detector's buffers go.
    capture_.reset();
    ear_.reset();
    wake_.stop();
    frame_.reset();
    window_->hide();
    window_.release()->deleteLater();
}

void Listening::playStarting(int stringIndex)
{
    if (!window_ || stringIndex < 0)
        return;
    if (capture_)
        capture_->setDiscarding(true);
    ear_->deafen();
    model_->playStarted(stringIndex, Steady::now());
    refresh();
    // Painted now: the play blocks the window's thread until it ends.
    window_->repaint();
}

void Listening::playEnded()
{
    if (!window_)
        return;
    const auto now = Steady::now();
    model_->playEnded(now);
    ear_->hearFrom(now + listen::kEchoTime);
    if (capture_)
        capture_->setDiscarding(false);
    refresh();
}

void Listening::heard(listen::Ear::Reading hz, Steady::time_point end)
{
    if (!window_)
        return;
    model_->reading(hz, end);
    refresh();
}

void Listening::faulted(const std::string& line)
{
    if (!window_)
        return;
    // Said once on stderr as well; the program goes on.
    if (line != lastFault_)
        std::fprintf(stderr, "tonewick: %s\n", line.c_str());
    lastFault_ = line;
    qCDebug(lcListening, "fault: %s", line.c_str());
    model_->fault(line, Steady::now());
    refresh();
}

void Listening::back()
{
    if (!window_)
        return;
    qCDebug(lcListening, "listening again");
    lastFault_.clear();
    model_->faultCleared(Steady::now());
    refresh();
}

void Listening::refresh()
{
    if (!window_)
        return;
    const auto now = Steady::now();
    const listen::Display d = model_->display(now);
    if (!(d == window_->shown())) {
        // A string newly shown, on the monotonic clock: what bench/listen
        // times from a pluck's onset.
        if (d.phase == listen::Phase::Reading && d.stringText != window_->shown().stringText)
            qCDebug(lcListening, "shown %s at %lld ns", d.stringText.c_str(),
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count()));
        window_->showDisplay(d);
    }
    if (const auto said = model_->announcement(now))
        window_->announce(QString::fromStdString(*said));
    if (const auto next = model_->nextChange(now)) {
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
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

void offerListening(QWidget& tuningWindow, Listening& listening)
{
    auto* listen = new QAction(QStringLiteral("Listen…"), &tuningWindow);
    listen->setObjectName(QStringLiteral("actListen"));
    listen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    listen->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(listen, &QAction::triggered, &listening, &Listening::open);
    tuningWindow.addAction(listen);

    // The menu at the pointer, or for the keys at the focused control.
    const auto menuAt = [&tuningWindow, listen](QPoint global) {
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
