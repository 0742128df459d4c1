#pragma once

#include "DpiResources.h"
#include "Listener.h"
#include "WindowClass.h"

#include <windows.h>

#include <array>
#include <functional>
#include <string>

// The Listen window on Win32, built from the shared layout, painting and
// announcing what the listening core says: the string heard, a meter with a
// needle, the cents and the frequency, in a fixed window beside the tuning
// window. It exists while it is open; the microphone is open exactly as long.
class frmListen {
public:
    static constexpr const wchar_t* kWindowClass = L"TonewickFrmListen";
    static constexpr const wchar_t* kCaption = L"Tonewick - Listen";
    // The control at index i of the layout's list has the id kFirstControlId + i.
    static constexpr int kFirstControlId = 100;

    // The core's parts: the targets, the device (main gives waveIn's), the
    // clock; its calls come on this thread, so they are made at once.
    frmListen(HINSTANCE instance, tonewick::listen::Listener::Parts parts);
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

    // Around each play of our own tones: the window says which string plays
    // before the play blocks, and hears nothing until the room's echo has
    // died after it.
    void playing(int stringIndex);
    void played();
    // The string chosen in the tuning window (its dot lit), or none (-1).
    void choose(int stringIndex);

private:
    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void layOut(UINT dpi);
    void sizeForDpi(UINT dpi, int left, int top);
    // The core's display on the controls, a screen reader told what it says
    // to tell, and a wake-up armed for its next change.
    void show();
    void paintMeter(HDC dc, const RECT& r) const;
    void paintLevel(HDC dc, const RECT& r) const;
    // The meter's messages: it paints itself.
    LRESULT meterMessage(HWND meter, UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE instance_;
    std::function<tonewick::listen::TimePoint()> clock_;
    tonewick::listen::Listener core_;
    tonewick::listen::Display shown_;
    tonewick::win32::Window window_;
    HWND lblString_ = nullptr;
    HWND lblNote_ = nullptr;
    HWND picMeter_ = nullptr;
    HWND lblCents_ = nullptr;
    HWND lblHz_ = nullptr;
    HWND lblStatus_ = nullptr;
    HWND lblAdvice_ = nullptr;
    HWND lblLevel_ = nullptr;
    HWND picLevel_ = nullptr;
    HWND cmdClose_ = nullptr;
    // The strum view's rows, shown in place of the single view's reading.
    std::array<HWND, 4> lblStrumRows_{};
    UINT dpi_ = 96;
    tonewick::win32::GdiObject<HFONT> stringFont_, noteFont_, readingFont_, statusFont_, adviceFont_, meterFont_,
        buttonFont_, strumFont_;
    tonewick::win32::Icon bigIcon_, smallIcon_;
    static constexpr UINT_PTR timChange = 2; // the display's next change by itself (a reading dims)
};
