#include "WaveInCapture.h"

#include "SystemLibraries.h"
#include "Utf16.h"

#include <mmsystem.h>

namespace tonewick {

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

template <typename F> bool lookUp(HMODULE library, const char* name, F*& call)
{
    call = reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return call != nullptr;
}

} // namespace

WaveInCapture::WaveInCapture(const wchar_t* library) : libraryName_(library)
{
}

WaveInCapture::WaveInCapture(HMODULE standIn) : libraryName_(L"the stand-in"), standIn_(standIn)
{
}

WaveInCapture::~WaveInCapture()
{
    close();
}

bool WaveInCapture::load(std::string* why)
{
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

WaveInCapture::Fault WaveInCapture::open(HWND window, std::string* why)
{
    close();
    if (!load(why))
        return Fault::NoLibrary;
    if (calls_->getNumDevs() == 0) {
        *why = "the system lists no recording device";
        return Fault::NoDevice;
    }
    struct Offer {
        unsigned rate, channels;
    };
    MMRESULT result = MMSYSERR_ERROR;
    for (const Offer offer : {Offer{48000, 1}, Offer{44100, 1}, Offer{48000, 2}, Offer{44100, 2}}) {
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = static_cast<WORD>(offer.channels);
        format.nSamplesPerSec = offer.rate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = static_cast<WORD>(offer.channels * 2);
        format.nAvgBytesPerSec = offer.rate * format.nBlockAlign;
        HWAVEIN device = nullptr;
        result = calls_->open(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(window), 0, CALLBACK_WINDOW);
        if (result == MMSYSERR_NOERROR) {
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
        *why = narrow(text) + " (waveIn error " + std::to_string(result) + ")";
        return result == MMSYSERR_BADDEVICEID || result == MMSYSERR_NODRIVER ? Fault::NoDevice : Fault::Refused;
    }

    const size_t frames = rate_ * kBlockMs / 1000;
    for (int i = 0; i < kBlocks; ++i) {
        buffers_[i].assign(frames * channels_, 0);
        headers_[i] = WAVEHDR{};
        headers_[i].lpData = reinterpret_cast<LPSTR>(buffers_[i].data());
        headers_[i].dwBufferLength = static_cast<DWORD>(buffers_[i].size() * sizeof(short));
        if (calls_->prepare(device_.get(), &headers_[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR
            || calls_->addBuffer(device_.get(), &headers_[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            close();
            *why = "the device would not take its buffers";
            return Fault::Refused;
        }
    }
    if ((result = calls_->start(device_.get())) != MMSYSERR_NOERROR) {
        close();
        *why = "the device would not start (waveIn error " + std::to_string(result) + ")";
        return Fault::Refused;
    }
    mono_.reserve(frames);
    return Fault::None;
}

void WaveInCapture::pause()
{
    if (device_)
        calls_->stop(device_.get());
}

void WaveInCapture::resume()
{
    if (device_)
        calls_->start(device_.get());
}

void WaveInCapture::CloseDevice::operator()(HWAVEIN device) const
{
    // Reset hands every block back marked done; their messages, still in the
    // queue, are then told from a later opening's by the device and flags.
    calls->reset(device);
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
    headers_.fill(WAVEHDR{});
}

std::span<const float> WaveInCapture::take(WPARAM wParam, LPARAM lParam, bool* lost)
{
    *lost = false;
    auto* header = reinterpret_cast<WAVEHDR*>(lParam);
    const bool ours = device_ && reinterpret_cast<HWAVEIN>(wParam) == device_.get() && header >= headers_.data()
        && header < headers_.data() + headers_.size() && (header->dwFlags & WHDR_DONE);
    if (!ours)
        return {};
    const auto* samples = reinterpret_cast<const short*>(header->lpData);
    const size_t frames = header->dwBytesRecorded / (2 * channels_);
    mono_.resize(frames);
    for (size_t f = 0; f < frames; ++f) {
        int sum = 0;
        for (unsigned c = 0; c < channels_; ++c)
            sum += samples[f * channels_ + c];
        mono_[f] = static_cast<float>(sum) / (32768.0f * static_cast<float>(channels_));
    }
    header->dwFlags &= ~WHDR_DONE;
    if (calls_->addBuffer(device_.get(), header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
        *lost = true;
    return mono_;
}

} // namespace tonewick
