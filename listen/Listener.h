#pragma once

// What listening decides, once for both front ends: the device opened with
// the window and closed with it, the ear fed where the sound is read, our own
// tone kept out, the faults told once each, and, at any moment, what the
// window shows, what a screen reader is told and when to look again. The
// front ends paint and announce what step() says. Standard C++ only; time
// comes in with each call, so that tests run it on a made-up clock.

#include "Capture.h"
#include "Ear.h"
#include "ListenModel.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tonewick::listen {

class Listener {
public:
    struct Parts {
        // The four targets, asked for at the first open; equal temperament
        // when none is given.
        std::function<Targets()> targets;
        // The device, made at the first open and kept.
        std::function<std::unique_ptr<Capture>()> capture;
        // Runs a call on the window's thread, later (Qt's queue) or at once
        // (Win32, whose device calls come on that thread).
        std::function<void(std::function<void()>)> post;
        // A fault of the user's: one plain line for stderr.
        std::function<void(const std::string&)> say;
        // Notes for the program's log.
        std::function<void(const std::string&)> note;
        // The time on the window's thread, for what comes in from the device.
        std::function<TimePoint()> clock;
    };
    explicit Listener(Parts parts);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // The window opens: nothing heard before it is shown, and the device
    // starts. Closed: the device is closed and nothing wakes.
    void open(TimePoint now);
    void close();
    bool isOpen() const { return open_; }
    // Whether anything of listening runs: the device or the detector.
    bool active() const { return started_ || ear_; }

    // Our tone of string index 0 to 3 is about to play, or has ended.
    void playStarting(int stringIndex, TimePoint now);
    void playEnded(TimePoint now);

    // The string chosen in the tuning window (0 to 3; -1 none), told whether
    // the window is open or not: its readings are measured against it.
    void choose(int stringIndex);

    struct Step {
        Display display;
        // What to tell a screen reader now, if anything.
        std::optional<std::string> told;
        // When to step again without anything coming in, if ever.
        std::optional<TimePoint> wake;
    };
    Step step(TimePoint now);

    // Called on the window's thread whenever something came in from the
    // device: the front end steps then.
    void onChange(std::function<void()> changed) { changed_ = std::move(changed); }

    const Targets& targets() const { return model_->targets(); }

private:
    void heard(Ear::Reading hz, TimePoint end);
    void strummed(const Ear::Strum& hz, TimePoint end);
    void faulted(Fault kind, const std::string& words, TimePoint now);
    void back(TimePoint now);
    void changed();

    Parts parts_;
    std::optional<ListenModel> model_;
    int chosen_ = -1;
    std::unique_ptr<Capture> capture_;
    std::unique_ptr<Ear> ear_;
    std::function<void()> changed_;
    bool open_ = false;
    bool started_ = false;
    // Each opening's number: what comes in from an earlier one is dropped.
    std::shared_ptr<unsigned> opening_ = std::make_shared<unsigned>(0);
    // The fault shown, told once until the device gives sound again.
    std::optional<Fault> shownFault_;
};

} // namespace tonewick::listen
