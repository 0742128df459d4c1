// A stand-in for winmm's waveIn calls, for the Listen window's tests: no
// device, blocks delivered when the test says, as the real one delivers them
// (MM_WIM_DATA posted to the window), and each refusal on demand.
// Our own definitions of winmm's calls, not imports of them.
#define _WINMM_
#include <windows.h>
#include <mmsystem.h>

#include <cmath>
#include <cwchar>
#include <deque>

namespace {

struct Fake {
    UINT devices = 1;
    MMRESULT openResult = MMSYSERR_NOERROR;
    MMRESULT prepareResult = MMSYSERR_NOERROR;
    MMRESULT startResult = MMSYSERR_NOERROR;
    bool monoRefused = false;
    bool refuseBlocks = false;
    bool running = false;
    HWND window = nullptr;
    HWAVEIN device = nullptr;
    int opened = 0; // openings so far
    WORD channels = 1;
    DWORD rate = 48000;
    long long phase = 0; // of the tone, in frames
    std::deque<WAVEHDR*> queued;
} g;

} // namespace

#define EXPORT extern "C" __declspec(dllexport)

EXPORT void fakeReset(UINT devices, MMRESULT openResult)
{
    g.devices = devices;
    g.openResult = openResult;
    g.prepareResult = g.startResult = MMSYSERR_NOERROR;
    g.monoRefused = false;
    g.refuseBlocks = false;
}
// The buffers' preparing, or the start, refused with `result`.
EXPORT void fakeRefuse(MMRESULT prepareResult, MMRESULT startResult)
{
    g.prepareResult = prepareResult;
    g.startResult = startResult;
}
// A device that takes stereo only.
EXPORT void fakeStereoOnly()
{
    g.monoRefused = true;
}
// Whether it records now: started, and not stopped since.
EXPORT bool fakeRunning()
{
    return g.device && g.running;
}
// From now on the device takes no block back, as one pulled out.
EXPORT void fakeRefuseBlocks()
{
    g.refuseBlocks = true;
}
EXPORT bool fakeOpen()
{
    return g.device != nullptr;
}
EXPORT int fakeOpenings()
{
    return g.opened;
}
// The next block the device holds, its first channel `value`, its second
// `second`; false when it holds none.
EXPORT bool fakeDeliverFrames(short value, short second)
{
    if (!g.device || g.queued.empty())
        return false;
    WAVEHDR* header = g.queued.front();
    g.queued.pop_front();
    auto* samples = reinterpret_cast<short*>(header->lpData);
    for (DWORD i = 0; i < header->dwBufferLength / sizeof(short); ++i)
        samples[i] = g.channels == 2 && i % 2 ? second : value;
    header->dwBytesRecorded = header->dwBufferLength;
    header->dwFlags |= WHDR_DONE;
    return PostMessageW(g.window, MM_WIM_DATA, reinterpret_cast<WPARAM>(g.device), reinterpret_cast<LPARAM>(header));
}
// The next block, a tone of `hz` going on from the last one's.
EXPORT bool fakeDeliverTone(double hz)
{
    if (!g.device || g.queued.empty())
        return false;
    WAVEHDR* header = g.queued.front();
    g.queued.pop_front();
    auto* samples = reinterpret_cast<short*>(header->lpData);
    for (DWORD i = 0; i < header->dwBufferLength / sizeof(short); i += g.channels, ++g.phase)
        for (WORD c = 0; c < g.channels; ++c)
            samples[i + c] = static_cast<short>(8000 * std::sin(2 * 3.14159265358979 * hz * g.phase / g.rate));
    header->dwBytesRecorded = header->dwBufferLength;
    header->dwFlags |= WHDR_DONE;
    return PostMessageW(g.window, MM_WIM_DATA, reinterpret_cast<WPARAM>(g.device), reinterpret_cast<LPARAM>(header));
}
// The next block, every sample `value`.
EXPORT bool fakeDeliver(short value)
{
    return fakeDeliverFrames(value, value);
}

EXPORT UINT WINAPI waveInGetNumDevs()
{
    return g.devices;
}
EXPORT MMRESULT WINAPI waveInOpen(HWAVEIN* device, UINT, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR,
                                  DWORD flags)
{
    if (g.openResult != MMSYSERR_NOERROR)
        return g.openResult;
    if (flags != CALLBACK_WINDOW || g.device)
        return MMSYSERR_INVALPARAM;
    if (g.monoRefused && format->nChannels == 1)
        return WAVERR_BADFORMAT;
    g.window = reinterpret_cast<HWND>(callback);
    g.channels = format->nChannels;
    g.rate = format->nSamplesPerSec;
    g.device = *device = reinterpret_cast<HWAVEIN>(static_cast<INT_PTR>(0x5000 + ++g.opened));
    return MMSYSERR_NOERROR;
}
EXPORT MMRESULT WINAPI waveInClose(HWAVEIN)
{
    g.device = nullptr;
    g.running = false;
    g.queued.clear();
    return MMSYSERR_NOERROR;
}
EXPORT MMRESULT WINAPI waveInPrepareHeader(HWAVEIN, WAVEHDR* header, UINT)
{
    if (g.prepareResult != MMSYSERR_NOERROR)
        return g.prepareResult;
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}
EXPORT MMRESULT WINAPI waveInUnprepareHeader(HWAVEIN, WAVEHDR* header, UINT)
{
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}
EXPORT MMRESULT WINAPI waveInAddBuffer(HWAVEIN, WAVEHDR* header, UINT)
{
    if (g.refuseBlocks)
        return MMSYSERR_NODRIVER;
    header->dwFlags &= ~WHDR_DONE;
    g.queued.push_back(header);
    return MMSYSERR_NOERROR;
}
EXPORT MMRESULT WINAPI waveInStart(HWAVEIN)
{
    if (g.startResult != MMSYSERR_NOERROR)
        return g.startResult;
    g.running = true;
    return MMSYSERR_NOERROR;
}
EXPORT MMRESULT WINAPI waveInStop(HWAVEIN)
{
    g.running = false;
    return MMSYSERR_NOERROR;
}
EXPORT MMRESULT WINAPI waveInReset(HWAVEIN)
{
    g.running = false;
    g.queued.clear();
    return MMSYSERR_NOERROR;
}
EXPORT MMRESULT WINAPI waveInGetErrorTextW(MMRESULT, wchar_t* text, UINT size)
{
    std::swprintf(text, size, L"refused by the stand-in");
    return MMSYSERR_NOERROR;
}
