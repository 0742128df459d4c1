/*
 * Records from the default waveIn device and hands the sound as mono float blocks to a
 * CaptureEvents sink. start makes a message-only window with a timer, then open agrees a format,
 * queues the buffers and starts the device; from then on MM_WIM_DATA leads to take and WM_TIMER to
 * tick. Faults go through fail and a sink's wish for a fresh device through again; both close the
 * device and set the time that tick compares with the clock before it opens once more. close
 * leaves the window and timer in place so that retries can go on, while stop removes them too.
 */
#include "WaveInCapture.h"

#include "SystemLibraries.h"
#include "Utf16.h"

#include <mmsystem.h>

#include <chrono>

namespace tonewick {

using listen::Fault;

// Entry points found by name at run time. load stores the table only once every lookup has
// succeeded, so calls_ is either null or complete.
struct WaveInCapture::Calls {
    UINT(WINAPI* getNumDevs)();
    MMRESULT(WINAPI* open)(HWAVEIN*, UINT, const WAVEFORMATEX*, DWORD_PTR, DWORD_PTR, DWORD);
    MMRESULT(WINAPI* close)(HWAVEIN);
    MMRESULT(WINAPI* prepare)(HWAVEIN, WAVEHDR*, UINT);
    MMRESULT(WINAPI* unprepare)(HWAVEIN, WAVEHDR*, UINT);
    MMRESULT(WINAPI* addBuffer)(HWAVEIN, WAVEHDR*, UINT);
    MMRESULT(WINAPI* start)(HWAVEIN);
    MMRESULT(WINAPI* stop)(HWAVEIN);
    MMRESULT(WINAPI* reset)(HWAVEIN);
    MMRESULT(WINAPI* errorText)(MMRESULT, wchar_t*, UINT);
};

namespace {

const wchar_t* const kMessageClass = L"TonewickWaveIn";
constexpr UINT_PTR kTimer = 1;

template <typename F> bool lookUp(HMODULE library, const char* name, F*& call)
{
    call = reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return call != nullptr;
}

} // namespace

WaveInCapture::WaveInCapture(const wchar_t* library, Clock clock)
    : libraryName_(library),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
}

// The name serves only the error text here: load looks up its calls in a non-null standIn and
// loads no library.
WaveInCapture::WaveInCapture(HMODULE standIn, Clock clock)
    : libraryName_(L"the stand-in"),
      standIn_(standIn),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
}

WaveInCapture::~WaveInCapture()
{
    stop();
}

Fault WaveInCapture::faultOfOpen(MMRESULT result)
{
    switch (result) {
    case MMSYSERR_BADDEVICEID:
    case MMSYSERR_NODRIVER: return Fault::NoDevice;
    case MMSYSERR_ALLOCATED: return Fault::InUse;
    default: return Fault::CannotOpen;
    }
}

bool WaveInCapture::load(std::string* why)
{
    // Set only on success, so after a failed load the next open looks for the library again.
    if (calls_)
        return true;
    // winmm is not one of the system's known DLLs: imported by name, it would
    // be looked for beside the program first. Never freed: the plays share it.
    HMODULE winmm = standIn_ ? standIn_ : loadSystemLibrary(libraryName_, why);
    if (!winmm)
        return false;
    auto calls = std::make_unique<Calls>();
    if (!(lookUp(winmm, "waveInGetNumDevs", calls->getNumDevs) && lookUp(winmm, "waveInOpen", calls->open)
          && lookUp(winmm, "waveInClose", calls->close) && lookUp(winmm, "waveInPrepareHeader", calls->prepare)
          && lookUp(winmm, "waveInUnprepareHeader", calls->unprepare)
          && lookUp(winmm, "waveInAddBuffer", calls->addBuffer) && lookUp(winmm, "waveInStart", calls->start)
          && lookUp(winmm, "waveInStop", calls->stop) && lookUp(winmm, "waveInReset", calls->reset)
          && lookUp(winmm, "waveInGetErrorTextW", calls->errorText))) {
        *why = "the waveIn calls are missing from " + narrow(libraryName_);
        return false;
    }
    calls_ = std::move(calls);
    return true;
}

bool WaveInCapture::start(listen::CaptureEvents& events, Fault* kind, std::string* words)
{
    stop();
    // Once per process, since registering the same class name twice fails; a second WaveInCapture
    // shares the class and the outcome.
    static const bool registered = [] {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.lpfnWndProc = messageProc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = kMessageClass;
        return RegisterClassExW(&c) != 0;
    }();
    messages_.reset(registered ? CreateWindowExW(0, kMessageClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                                 GetModuleHandleW(nullptr), this)
                               : nullptr);
    if (!messages_) {
        *kind = Fault::CannotOpen;
        *words = "no window for the device's messages (" + systemErrorText(GetLastError()) + ")";
        return false;
    }
    events_ = &events;
    paused_ = false;
    SetTimer(messages_.get(), kTimer, static_cast<UINT>(listen::kQuietBlockEvery.count()), nullptr);
    // start returns true even when the device does not open: that failure reaches the sink through
    // failed, kind and words stay untouched, and the timer may try again.
    open();
    return true;
}

void WaveInCapture::stop()
{
    // The device goes before the window it posts to. Destroying the window ends its timer as well,
    // so there is no KillTimer.
    close();
    events_ = nullptr;
    retrying_ = false;
    messages_.reset();
}

void WaveInCapture::fail(Fault kind, const std::string& words)
{
    // Closed and with its retry state settled before the sink is told, so failed is called on a
    // capture that already holds no device.
    close();
    retrying_ = listen::factsOf(kind).retried;
    retryAt_ = clock_() + listen::kRetryEvery;
    if (events_)
        events_->failed(kind, words);
}

// Unlike fail, this reports nothing and always retries, because the sink itself asked for it. The
// wait keeps a sink that goes on refusing from reopening the device in a tight loop.
void WaveInCapture::again()
{
    close();
    retrying_ = true;
    retryAt_ = clock_() + listen::kRetryEvery;
}

void WaveInCapture::open()
{
    close();
    // fail sets this again where the fault is retried, so an attempt that succeeds leaves no retry
    // pending.
    retrying_ = false;
    std::string why;
    if (!load(&why))
        return fail(Fault::NoLibrary, why);
    if (calls_->getNumDevs() == 0)
        return fail(Fault::NoDevice, "the system lists no recording device");
    struct Offer {
        unsigned rate, channels;
    };
    MMRESULT result = MMSYSERR_ERROR;
    // Only WAVERR_BADFORMAT moves on to the next offer. result keeps the last answer, from which
    // the fault and its text are made when no offer is taken.
    for (const Offer offer : {Offer{48000, 1}, Offer{44100, 1}, Offer{48000, 2}, Offer{44100, 2}}) {
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = static_cast<WORD>(offer.channels);
        format.nSamplesPerSec = offer.rate;
        format.wBitsPerSample = 16;
        // Two bytes a sample: stereo at 48000 Hz gives 4 bytes a frame and 192000 bytes a second.
        format.nBlockAlign = static_cast<WORD>(offer.channels * 2);
        format.nAvgBytesPerSec = offer.rate * format.nBlockAlign;
        HWAVEIN device = nullptr;
        result = calls_->open(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(messages_.get()), 0,
                              CALLBACK_WINDOW);
        if (result == MMSYSERR_NOERROR) {
            // The deleter holds plain pointers to the call table and to headers_. Both are
            // declared before device_ and so outlive it, and load never replaces a table once set.
            device_ = {device, CloseDevice{calls_.get(), &headers_}};
            rate_ = offer.rate;
            channels_ = offer.channels;
            break;
        }
        if (result != WAVERR_BADFORMAT)
            break; // a refusal, not the format
    }
    if (!device_) {
        wchar_t text[MAXERRORLENGTH] = {};
        calls_->errorText(result, text, MAXERRORLENGTH);
        return fail(faultOfOpen(result), narrow(text) + " (waveIn error " + std::to_string(result) + ")");
    }

    // 960 frames at 48000 Hz and 882 at 44100 Hz; in stereo the latter makes a buffer of 1764
    // shorts, 3528 bytes.
    const size_t frames = rate_ * kBlockMs / 1000;
    for (int i = 0; i < kBlocks; ++i) {
        // assign may move the memory, which is allowed only because close has already taken the
        // earlier blocks back from the device.
        buffers_[i].assign(frames * channels_, 0);
        headers_[i] = WAVEHDR{};
        headers_[i].lpData = reinterpret_cast<LPSTR>(buffers_[i].data());
        headers_[i].dwBufferLength = static_cast<DWORD>(buffers_[i].size() * sizeof(short));
        // A failure midway leaves some headers prepared and others not; the deleter goes by
        // WHDR_PREPARED and so handles both.
        if ((result = calls_->prepare(device_.get(), &headers_[i], sizeof(WAVEHDR))) != MMSYSERR_NOERROR
            || (result = calls_->addBuffer(device_.get(), &headers_[i], sizeof(WAVEHDR))) != MMSYSERR_NOERROR)
            return fail(Fault::WontStart, "it would not take its buffers, waveIn error " + std::to_string(result));
    }
    // While our tone plays, the device is opened with its buffers queued but not started;
    // ourTone(false) starts it later.
    if (!paused_ && (result = calls_->start(device_.get())) != MMSYSERR_NOERROR)
        return fail(Fault::WontStart, "waveIn error " + std::to_string(result));
    mono_.reserve(frames);
    if (events_ && !events_->opened(rate_))
        again();
}

void WaveInCapture::ourTone(bool playing)
{
    // Remembered even without a device, so that an opening during the tone obeys it.
    paused_ = playing;
    if (!device_)
        return;
    if (playing)
        calls_->stop(device_.get());
    else
        calls_->start(device_.get());
}

void WaveInCapture::CloseDevice::operator()(HWAVEIN device) const
{
    // Reset hands every block back marked done; their messages, still in the
    // queue, are then told from a later opening's by the device and flags.
    calls->reset(device);
    // After the reset, because a block still queued cannot be unprepared, and before the close,
    // because the handle is needed for it.
    for (WAVEHDR& header : *headers)
        if (header.dwFlags & WHDR_PREPARED)
            calls->unprepare(device, &header, sizeof(WAVEHDR));
    calls->close(device);
}

void WaveInCapture::close()
{
    if (!device_)
        return;
    device_.reset();
    // Only after the deleter has read the flags. Zeroed, they make take ignore messages left over
    // from this opening.
    headers_.fill(WAVEHDR{});
}

void WaveInCapture::tick()
{
    if (!events_)
        return;
    const listen::TimePoint now = clock_();
    if (device_) {
        // Sent on each tick while the device is open, even between real blocks, so the sink can
        // ask for a reopening when no sound arrives.
        if (events_->block({}, now) == listen::CaptureEvents::Next::Reopen)
            again();
    } else if (retrying_ && now >= retryAt_) {
        open();
    }
}

void WaveInCapture::take(WPARAM wParam, LPARAM lParam)
{
    auto* header = reinterpret_cast<WAVEHDR*>(lParam);
    // The order matters: lParam may be stale, so the header's flags are read only once its address
    // is known to lie in headers_.
    const bool ours = device_ && reinterpret_cast<HWAVEIN>(wParam) == device_.get() && header >= headers_.data()
        && header < headers_.data() + headers_.size() && (header->dwFlags & WHDR_DONE);
    if (!ours || !events_)
        return;
    const auto* samples = reinterpret_cast<const short*>(header->lpData);
    const size_t frames = header->dwBytesRecorded / (2 * channels_);
    mono_.resize(frames);
    for (size_t f = 0; f < frames; ++f) {
        int sum = 0;
        for (unsigned c = 0; c < channels_; ++c)
            sum += samples[f * channels_ + c];
        // Dividing by the channel count averages them: stereo samples 16384 and 8192 give 24576 /
        // 65536 = 0.375. The result runs from -1 to just below 1.
        mono_[f] = static_cast<float>(sum) / (32768.0f * static_cast<float>(channels_));
    }
    // The samples are already copied to mono_, so the block can go back before the sink does its
    // work, leaving the device more room meanwhile. With the flag cleared, a repeated message for
    // it is ignored.
    header->dwFlags &= ~WHDR_DONE;
    if (calls_->addBuffer(device_.get(), header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
        return fail(Fault::Gone, "the device took no block back");
    // A block handed back with nothing recorded is not passed on; empty blocks come from tick
    // alone.
    if (!mono_.empty() && events_->block(mono_, clock_()) == listen::CaptureEvents::Next::Reopen)
        again();
}

LRESULT CALLBACK WaveInCapture::messageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<WaveInCapture*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages sent while CreateWindowExW is still running find messages_ not yet set to this
    // window and get the default handling.
    if (self && window == self->messages_.get()) {
        if (message == MM_WIM_DATA) {
            self->take(wParam, lParam);
            return 0;
        }
        if (message == WM_TIMER && wParam == kTimer) {
            self->tick();
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace tonewick
