#pragma once

#include "Ear.h"
#include "ListenModel.h"
#include "SoundCapture.h"
#include "TuneObserver.h"

#include <QObject>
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

// The Listen side of the program: the Listen window while it is open, the
// device it listens to and the detector, and our own tone, told by the
// controller that plays it. Nothing is loaded, opened or measured until the
// first open; with the window closed the device is closed and nothing wakes.
class Listening : public QObject {
    Q_OBJECT
public:
    // The four targets, measured from the tone files at the first open.
    using TargetsFrom = std::function<listen::Targets()>;
    // Where capture comes from: ALSA's default device unless a test says.
    using CaptureMaker = std::function<std::unique_ptr<SoundCapture>(SoundCapture::Listener)>;

    Listening(QWidget& tuningWindow, TargetsFrom targets, CaptureMaker capture = {});
    ~Listening() override;

    // Opens the Listen window beside the tuning window, or raises it.
    void open();
    bool isOpen() const { return window_ != nullptr; }
    frmListen* window() const { return window_.get(); }

    // Our tone of string index 0 to 3 is about to play (painted before the
    // play blocks the window), or has ended.
    void playStarting(int stringIndex);
    void playEnded();

    // Whether anything of listening is alive: the device's thread, the
    // detector or a timer. Nothing is while the window is closed.
    bool active() const { return capture_ || ear_ || wake_.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void heard(listen::Ear::Reading hz, std::chrono::steady_clock::time_point end);
    void faulted(const std::string& line);
    void back();
    void refresh();
    void closeWindow();

    QWidget& tuning_;
    TargetsFrom targetsFrom_;
    CaptureMaker makeCapture_;
    std::optional<listen::ListenModel> model_;
    std::unique_ptr<frmListen> window_;
    std::unique_ptr<TitleBarFrame> frame_;
    // Fed on the capture's thread.
    std::shared_ptr<listen::Ear> ear_;
    std::unique_ptr<SoundCapture> capture_;
    QTimer wake_;
    std::string lastFault_;
};

// Tells Listening which string's tone the controller plays, before and
// after: what the microphone hears meanwhile is ours.
class ListeningObserver : public TuneObserver {
public:
    void setListening(Listening* listening) { listening_ = listening; }
    void playStarting(int stringIndex) override;
    void played(int stringIndex) override;

private:
    QPointer<Listening> listening_;
};

// Offers the Listen window on the tuning window without touching its layout:
// Ctrl+L, and a context menu on its face (right-click, the Menu key,
// Shift+F10) with "Listen…".
void offerListening(QWidget& tuningWindow, Listening& listening);

} // namespace tonewick
