#pragma once

#include "Capture.h"
#include "ListenModel.h"
#include "Listener.h"
#include "TuneObserver.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace tonewick {

class TitleBarFrame;
class frmListen;

// The Listen window on Qt, over the listening core: it opens and places the
// window, paints and announces what the core says, and wakes when the core
// asks; our own tone is told by the controller that plays it. Nothing is
// loaded, opened or measured until the first open; with the window closed the
// device is closed and nothing wakes.
class Listening : public QObject {
    Q_OBJECT
public:
    // The four targets, measured from the tone files at the first open.
    using TargetsFrom = std::function<listen::Targets()>;
    // The device, made at the first open (main gives ALSA's).
    using CaptureMaker = std::function<std::unique_ptr<listen::Capture>()>;

    Listening(QWidget& tuningWindow, TargetsFrom targets, CaptureMaker capture);
    ~Listening() override;

    // Opens the Listen window beside the tuning window, or raises it.
    void open();
    bool isOpen() const { return window_ != nullptr; }
    frmListen* window() const { return window_.get(); }

    // Our tone of string index 0 to 3 is about to play (painted before the
    // play blocks the window), or has ended.
    void playStarting(int stringIndex);
    void playEnded();
    // The string chosen in the tuning window (its dot lit), or none (-1),
    // whether the window is open or not.
    void choose(int stringIndex);

    // Whether anything of listening is alive: the device's thread, the
    // detector or a timer. Nothing is while the window is closed.
    bool active() const { return core_.active() || wake_.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void closeWindow();
    // Beside the tuning window as it is now.
    void place();

    QWidget& tuning_;
    listen::Listener core_;
    std::unique_ptr<frmListen> window_;
    std::unique_ptr<TitleBarFrame> frame_;
    QTimer wake_;
    QPoint placedAt_;
    bool following_ = false;
};

// Tells Listening which string's tone the controller plays, before and
// after: what the microphone hears meanwhile is ours; and which string is
// chosen, which its readings are measured against.
class ListeningObserver : public TuneObserver {
public:
    void setListening(Listening* listening) { listening_ = listening; }
    void playStarting(int stringIndex) override;
    void played(int stringIndex) override;
    void chosen(int stringIndex) override;
    void noneChosen() override;

private:
    QPointer<Listening> listening_;
};

// Offers the Listen window on the tuning window without touching its layout:
// Ctrl+L, and a context menu on its face (right-click, the Menu key,
// Shift+F10) with "Listen…".
void offerListening(QWidget& tuningWindow, Listening& listening);

} // namespace tonewick
