#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace tonewick {

// The system's default recording device through waveIn, on the thread of the
// window that gets its messages (MM_WIM_DATA): no thread of our own. winmm is
// loaded from the system's folder at the first open, as the plays load it.
class WaveInCapture {
public:
    // Another library than winmm.dll only for a test.
    explicit WaveInCapture(const wchar_t* library = L"winmm.dll");
    // A test's own stand-in for winmm, already loaded.
    explicit WaveInCapture(HMODULE standIn);
    ~WaveInCapture();
    WaveInCapture(const WaveInCapture&) = delete;
    WaveInCapture& operator=(const WaveInCapture&) = delete;

    enum class Fault { None, NoLibrary, NoDevice, Refused };
    // Opens the default device, 16-bit, 48 kHz mono where it offers it, else
    // the first it takes of 44.1 kHz mono and both rates in stereo, and
    // starts it; its blocks come to `window` as MM_WIM_DATA. On failure, the
    // kind and the system's words in *why.
    Fault open(HWND window, std::string* why);
    // Stops the device and gives it back; nothing more comes from it.
    void close();
    // While our own tone plays: the device stops hearing, and starts again
    // after. What it would hear is thrown away anyway, and a device left
    // running with the thread blocked overflows, which on a loaded machine
    // disturbed the play itself (under Wine).
    void pause();
    void resume();
    bool isOpen() const { return device_ != nullptr; }
    unsigned rate() const { return rate_; }
    // The samples of an MM_WIM_DATA message, mono in [-1, 1], the block given
    // back to the device; empty for a message that is not of this opening.
    // *lost is set when the device would not take the block back (it went).
    std::span<const float> take(WPARAM wParam, LPARAM lParam, bool* lost);

    // 320 ms of room: on a loaded machine the thread may come late, and a
    // device with no block to fill drops what it hears.
    static constexpr int kBlocks = 16;
    static constexpr unsigned kBlockMs = 20;

private:
    struct Calls;
    bool load(std::string* why);

    // Stops the device, takes its blocks back from it and closes it.
    struct CloseDevice {
        const Calls* calls;
        std::array<WAVEHDR, kBlocks>* headers;
        void operator()(HWAVEIN device) const;
    };

    const wchar_t* libraryName_;
    HMODULE standIn_ = nullptr;
    std::unique_ptr<Calls> calls_;
    unsigned rate_ = 0;
    unsigned channels_ = 0;
    // Fixed places: a message still in the queue from an earlier opening
    // names one of these, and is told by its flags.
    std::array<WAVEHDR, kBlocks> headers_{};
    std::array<std::vector<short>, kBlocks> buffers_;
    std::vector<float> mono_;
    // Last, so that it goes first, while its blocks are still there.
    std::unique_ptr<std::remove_pointer_t<HWAVEIN>, CloseDevice> device_;
};

} // namespace tonewick
