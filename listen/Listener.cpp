#include "Listener.h"

#include "Strings.h"

#include <cstdio>

namespace tonewick::listen {

Listener::Listener(Parts parts) : parts_(std::move(parts))
{
    if (!parts_.post)
        parts_.post = [](std::function<void()> call) { call(); };
    if (!parts_.say)
        parts_.say = [](const std::string& line) { std::fprintf(stderr, "tonewick: %s\n", line.c_str()); };
    if (!parts_.clock)
        parts_.clock = [] { return std::chrono::steady_clock::now(); };
}

Listener::~Listener()
{
    close();
}

void Listener::open(TimePoint now)
{
    if (open_)
        return;
    if (!model_) {
        model_.emplace(parts_.targets ? parts_.targets() : strings::equalTempered());
        model_->choose(chosen_);
        if (parts_.note) {
            const Targets& t = model_->targets();
            char text[96];
            std::snprintf(text, sizeof text, "targets %.3f %.3f %.3f %.3f Hz", t[0], t[1], t[2], t[3]);
            parts_.note(text);
        }
    }
    if (!capture_ && parts_.capture)
        capture_ = parts_.capture();
    open_ = true;
    ++*opening_;
    shownFault_.reset();
    model_->clear(now);
    // The window's opening is read by the screen reader itself.
    (void)model_->announcement(now);

    // The ear's reports come where the sound is read; each is taken to the
    // window's thread, and dropped there once this opening is over.
    const auto later = [this, opening = opening_, at = *opening_](std::function<void()> report) {
        parts_.post([report = std::move(report), opening, at] {
            if (*opening == at)
                report();
        });
    };
    Ear::Reports reports;
    reports.reading = [this, later](Ear::Reading hz, TimePoint end) { later([this, hz, end] { heard(hz, end); }); };
    reports.level = [this, later](double dbfs) {
        later([this, dbfs] {
            model_->level(dbfs);
            changed();
        });
    };
    reports.strum = [this, later](const Ear::Strum& hz, TimePoint end) {
        later([this, hz, end] { strummed(hz, end); });
    };
    reports.fault = [this, later](Fault kind, const std::string& words) {
        later([this, kind, words] { faulted(kind, words, parts_.clock()); });
    };
    reports.back = [this, later] { later([this] { back(parts_.clock()); }); };
    ear_ = std::make_unique<Ear>(model_->gate(), std::move(reports), model_->targets());
    if (!capture_) {
        ear_.reset();
        faulted(Fault::NoLibrary, "no capture device here", now);
        return;
    }
    Fault kind = Fault::NoThread;
    std::string words;
    started_ = true;
    if (!capture_->start(*ear_, &kind, &words)) {
        started_ = false;
        ear_.reset();
        faulted(kind, words, now);
    }
}

void Listener::close()
{
    if (!open_)
        return;
    open_ = false;
    ++*opening_;
    if (started_ && capture_)
        capture_->stop();
    started_ = false;
    ear_.reset();
}

void Listener::playStarting(int stringIndex, TimePoint now)
{
    if (!open_ || stringIndex < 0)
        return;
    model_->playStarted(stringIndex, now);
    if (started_)
        capture_->ourTone(true);
}

void Listener::playEnded(TimePoint now)
{
    if (!open_)
        return;
    model_->playEnded(now);
    if (started_)
        capture_->ourTone(false);
}

void Listener::choose(int stringIndex)
{
    chosen_ = stringIndex;
    if (model_)
        model_->choose(stringIndex);
}

void Listener::heard(Ear::Reading hz, TimePoint end)
{
    model_->reading(hz, end);
    changed();
}

void Listener::strummed(const Ear::Strum& hz, TimePoint end)
{
    model_->strum(hz, end);
    changed();
}

void Listener::faulted(Fault kind, const std::string& words, TimePoint now)
{
    const FaultFacts& facts = factsOf(kind);
    if (parts_.note)
        parts_.note("fault: " + std::string(facts.line) + " (" + words + ")");
    // A fault is told once while it lasts; and while the device is down, its
    // retries failing to open it tell nothing new. Anything else that befalls
    // the device is told, whatever was shown before.
    if (shownFault_ && (*shownFault_ == kind || facts.onOpening))
        return;
    shownFault_ = kind;
    // The window's line in a person's words; the sound system's own only on
    // stderr and in the log.
    const std::string line = faultLine(kind);
    parts_.say(words.empty() ? line : line + " (" + words + ")");
    model_->fault(line, now);
    changed();
}

void Listener::back(TimePoint now)
{
    if (!shownFault_)
        return;
    if (parts_.note)
        parts_.note("listening again");
    shownFault_.reset();
    model_->faultCleared(now);
    changed();
}

void Listener::changed()
{
    if (changed_)
        changed_();
}

Listener::Step Listener::step(TimePoint now)
{
    Step s;
    if (!model_)
        return s;
    s.display = model_->display(now);
    if (open_) {
        s.told = model_->announcement(now);
        s.wake = model_->nextChange(now);
    }
    return s;
}

} // namespace tonewick::listen
