#pragma once

#include "ControlTable.h"
#include "DpiResources.h"
#include "Owner.h"
#include "SoundPlayer.h"
#include "TuneView.h"
#include "TuningController.h"
#include "WindowClass.h"

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

// The tuning window on Win32: the control table's controls as
// standard Windows controls, the dots drawn with GDI. The controller lives
// exactly as long as the window.
class frmTune : private tonewick::TuneView {
public:
    static constexpr const wchar_t* kWindowClass = L"TonewickFrmTune";
    // The control at index i of the table's creation order has the id
    // kFirstControlId + i. Above IDOK and IDCANCEL, which the dialog manager
    // sends for Enter and Escape.
    static constexpr int kFirstControlId = 100;
    // Opens the Listen window, from Ctrl+L, the context menu and the system
    // menu. A system menu command's low four bits are the system's.
    static constexpr int kListenCommand = 0x10;

    // Throws std::runtime_error, saying what failed in UTF-8, when the
    // window cannot be made.
    frmTune(HINSTANCE instance, tonewick::SoundPlayer& sound, const std::string& exeFolder);
    ~frmTune() override;
    frmTune(const frmTune&) = delete;
    frmTune& operator=(const frmTune&) = delete;

    void show(int showCommand);
    HWND handle() const { return window_.get(); }
    // Who hears which string plays and which is chosen (TuneObserver.h).
    void setTuneObserver(tonewick::TuneObserver* observer) { controller_.setObserver(observer); }
    // What Listen does; until it is given, the command does nothing.
    void setListenCommand(std::function<void()> command) { listen_ = std::move(command); }
    // Keyboard navigation (Tab, Enter, Space) for a message of the event
    // loop; true when the message was used up.
    bool preTranslate(MSG& message);

private:
    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void clicked(HWND control);
    // The context menu at a point on the screen, or for the keyboard (-1, -1)
    // at the focused control.
    void contextMenu(POINT at);
    // Places, fonts, diagram and icons for the window's dots per inch: at
    // start, and again when the window moves to a screen of another.
    void layOut(UINT dpi);
    void useResources(tonewick::win32::DpiResources next);
    // The client area exactly the table's at dpi, its top-left corner at
    // (left, top) on the screen.
    void sizeForDpi(UINT dpi, int left, int top);

    // What the controller reads and sets.
    int repeatValue() const override;
    void setStopEnabled(bool enabled) override;
    void setDotVisible(int index, bool visible) override;
    void setTimerInterval(int milliseconds) override;

    tonewick::win32::Window window_;
    HWND cmdStop = nullptr;
    HWND chkRepeat = nullptr;
    static constexpr UINT_PTR timRepeat = 1; // the window's one timer
    HWND cmd4thG = nullptr;
    HWND cmd3rdC = nullptr;
    HWND cmd2ndE = nullptr;
    HWND cmd1stA = nullptr;
    std::array<HWND, tonewick::TuningController::kStrings> maru{};
    HWND lbl4th = nullptr;
    HWND lbl3rd = nullptr;
    HWND lbl2nd = nullptr;
    HWND lbl1st = nullptr;
    HWND imgFingerBoard = nullptr;

    HINSTANCE instance_ = nullptr;
    // By the table's creation order.
    std::array<HWND, tonewick::layout::creationOrder.size()> controls_{};
    tonewick::win32::DpiResources resources_;
    HWND lastFocus_ = nullptr; // given back when the window is activated again

    tonewick::win32::Owner<HACCEL, DestroyAcceleratorTable> accelerators_;
    std::function<void()> listen_;

    tonewick::TuningController controller_;
};
