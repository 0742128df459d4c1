#pragma once

#include "DpiResources.h"
#include "ListenModel.h"
#include "PitchDetector.h"
#include "WaveInCapture.h"
#include "WindowClass.h"

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The Listen window on Win32, built from the shared layout and showing what
// the shared model says: the string heard, a meter with a needle, the cents
// and the frequency, in a fixed window beside the tuning window. It exists
// while it is open; the microphone is open exactly as long.
class frmListen {
public:
    static constexpr const wchar_t* kWindowClass = L"TonewickFrmListen";
    static constexpr const wchar_t* kCaption = L"Tonewick - Listen";
    // The control at index i of the layout's list has the id kFirstControlId + i.
    static constexpr int kFirstControlId = 100;

    // The faults' lines in the window, from no library to a device gone.
    static constexpr size_t kTroubles = 5;
    static const std::array<std::string, kTroubles> kTroubleLines;

    // Where the time comes from; a test gives its own.
    using Clock = std::function<tonewick::listen::TimePoint()>;

    frmListen(HINSTANCE instance, const tonewick::listen::Targets& targets, Clock clock = {},
              const wchar_t* captureLibrary = L"winmm.dll");
    // With a test's stand-in for winmm, already loaded.
    frmListen(HINSTANCE instance, const tonewick::listen::Targets& targets, Clock clock, HMODULE captureStandIn);
    ~frmListen();
    frmListen(const frmListen&) = delete;
    frmListen& operator=(const frmListen&) = delete;

    // Opens the window beside `beside` and starts listening, or brings the
    // open one to the front.
    void open(HWND beside);
    void close();
    HWND handle() const { return window_.get(); }
    // Escape, for a message of the event loop; true when it was used up.
    bool preTranslate(MSG& message);

    // Around each play of our own tones (the sound player's decorator): the
    // window says which string plays before the play blocks, and throws away
    // what is captured until the room's echo has died after it.
    void playing(int stringIndex);
    void played();

private:
    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void layOut(UINT dpi);
    void sizeForDpi(UINT dpi, int left, int top);
    bool startCapture();
    void heard(std::span<const float> samples);
    void watch();
    enum class Trouble { None, NoLibrary, NoDevice, Refused, Silence, Gone };
    // Tells the trouble once, in the window and, with why, on stderr.
    void fault(Trouble trouble, const std::string& why);
    void clearFault();
    // The model's display on the controls, a screen reader told what the
    // model says to tell, and a wake-up armed for its next change.
    void show();
    void paintMeter(HDC dc, const RECT& r) const;
    // The meter's messages: it paints itself.
    LRESULT meterMessage(HWND meter, UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE instance_;
    Clock clock_;
    tonewick::listen::ListenModel model_;
    tonewick::listen::Display shown_;
    tonewick::win32::Window window_;
    HWND lblString_ = nullptr;
    HWND picMeter_ = nullptr;
    HWND lblCents_ = nullptr;
    HWND lblHz_ = nullptr;
    HWND lblStatus_ = nullptr;
    HWND cmdClose_ = nullptr;
    UINT dpi_ = 96;
    tonewick::win32::GdiObject<HFONT> stringFont_, readingFont_, statusFont_, buttonFont_;
    tonewick::win32::Icon bigIcon_, smallIcon_;

    tonewick::WaveInCapture capture_;
    std::optional<tonewick::pitch::PitchDetector> detector_;
    static constexpr UINT_PTR timWatch = 1;  // while open: a device gone quiet, or one to try again
    static constexpr UINT_PTR timChange = 2; // the display's next change by itself (a reading dims)
    tonewick::listen::TimePoint lastBlock_{};
    // Since the device opened, while it has given nothing but zeros.
    std::optional<tonewick::listen::TimePoint> silentSince_;
    bool wasHearing_ = true;
    Trouble trouble_ = Trouble::None;
};
