#pragma once

#include "Capture.h"
#include "Owner.h"

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace tonewick {

// The system's default recording device through waveIn, on the thread that
// starts it (the window's): its blocks come as MM_WIM_DATA to a message-only
// window of its own, and a timer on it gives the empty blocks of a quiet
// device and opens a failed one again. No thread of our own. winmm is loaded
// from the system's folder at the first start, as the plays load it.
class WaveInCapture : public listen::Capture {
public:
    // Where the time comes from; a test gives its own.
    using Clock = std::function<listen::TimePoint()>;

    // Another library than winmm.dll only for a test.
    explicit WaveInCapture(const wchar_t* library = L"winmm.dll", Clock clock = {});
    // A test's own stand-in for winmm, already loaded.
    WaveInCapture(HMODULE standIn, Clock clock);
    ~WaveInCapture() override;
    WaveInCapture(const WaveInCapture&) = delete;
    WaveInCapture& operator=(const WaveInCapture&) = delete;

    bool start(listen::CaptureEvents& events, listen::Fault* kind, std::string* words) override;
    void stop() override;
    // While our own tone plays: the device stops hearing, and starts again
    // after. What it would hear is kept out anyway, and a device left
    // running with the thread blocked overflows, which on a loaded machine
    // disturbed the play itself (under Wine).
    void ourTone(bool playing) override;

    // What the timer does: an empty block while the device is open, and an
    // attempt to open it once its retry is due. A test calls it on its clock.
    void tick();

    // 320 ms of room: on a loaded machine the thread may come late, and a
    // device with no block to fill drops what it hears.
    static constexpr int kBlocks = 16;
    static constexpr unsigned kBlockMs = 20;

    // What each of waveInOpen's refusals is.
    static listen::Fault faultOfOpen(MMRESULT result);

private:
    struct Calls;
    bool load(std::string* why);
    // Opens the default device, 16-bit, 48 kHz mono where it offers it, else
    // the first it takes of 44.1 kHz mono and both rates in stereo, and
    // starts it; a failure is told.
    void open();
    // Stops the device and gives it back; nothing more comes from it.
    void close();
    // Told, closed, and tried again where the table says.
    void fail(listen::Fault kind, const std::string& words);
    void again();
    void take(WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK messageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // Stops the device, takes its blocks back from it and closes it.
    struct CloseDevice {
        const Calls* calls;
        std::array<WAVEHDR, kBlocks>* headers;
        void operator()(HWAVEIN device) const;
    };

    const wchar_t* libraryName_;
    HMODULE standIn_ = nullptr;
    Clock clock_;
    std::unique_ptr<Calls> calls_;
    listen::CaptureEvents* events_ = nullptr;
    win32::Owner<HWND, DestroyWindow> messages_;
    bool retrying_ = false;
    listen::TimePoint retryAt_{};
    bool paused_ = false;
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
