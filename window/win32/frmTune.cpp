#include "frmTune.h"

#include "Owner.h"
#include "Painting.h"
#include "PerMonitor.h"
#include "Product.h"
#include "Resources.h"
#include "Utf16.h"
#include "WindowClass.h"

#include <windowsx.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

namespace layout = tonewick::layout;
namespace win32 = tonewick::win32;

const wchar_t* const kDotClass = L"TonewickDot";
const wchar_t* const kListenItem = L"&Listen\u2026\tCtrl+L";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU; // fixed single border

constexpr size_t indexOf(const layout::Control& c)
{
    return static_cast<size_t>(std::find(layout::creationOrder.begin(), layout::creationOrder.end(), &c)
                               - layout::creationOrder.begin());
}

// The client area's size at dpi.
SIZE clientForDpi(UINT dpi)
{
    return {layout::scaled(layout::kClientWidth, static_cast<int>(dpi)),
            layout::scaled(layout::kClientHeight, static_cast<int>(dpi))};
}

// A dot of maru: a circle filled with the dots' colour, no outline.
LRESULT CALLBACK dotProc(HWND dot, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PAINT)
        return DefWindowProcW(dot, message, wParam, lParam);
    const win32::PaintDc paint(dot);
    const HDC dc = paint.get();
    RECT r;
    GetClientRect(dot, &r);
    const layout::Rgb c = layout::dotColour;
    const win32::Selection pen(dc, GetStockObject(NULL_PEN));
    const win32::Selection brush(dc, GetStockObject(DC_BRUSH));
    SetDCBrushColor(dc, RGB(c.red, c.green, c.blue));
    // Without a pen the figure loses its right and bottom edge: one more
    // fills the whole square.
    Ellipse(dc, r.left, r.top, r.right + 1, r.bottom + 1);
    return 0;
}

// What failed, with the system's own words for why.
[[noreturn]] void fail(const char* what)
{
    const DWORD error = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const win32::Local<wchar_t> owner(text);
    std::string why = text ? tonewick::narrow(text) : std::string();
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' '))
        why.pop_back();
    throw std::runtime_error(std::string(what) + " (error " + std::to_string(error) + (why.empty() ? "" : ": " + why)
                             + ")");
}

// Once for the process: every window shares the classes.
void registerClasses(HINSTANCE instance, WNDPROC windowProc)
{
    static bool registered = false;
    if (registered)
        return;
    if (!win32::registerWindowClass(instance, windowProc, frmTune::kWindowClass))
        fail("Cannot register the window's class");

    WNDCLASSEXW dot{};
    dot.cbSize = sizeof dot;
    dot.lpfnWndProc = dotProc;
    dot.hInstance = instance;
    dot.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    dot.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    dot.lpszClassName = kDotClass;
    if (!RegisterClassExW(&dot))
        fail("Cannot register the dots' class");
    registered = true;
}

HWND create(HWND parent, HINSTANCE instance, const layout::Control& c)
{
    const wchar_t* windowClass = L"BUTTON";
    std::string_view text = c.caption;
    DWORD style = WS_CHILD | WS_VISIBLE;
    switch (c.kind) {
    case layout::Kind::CommandButton:
        style |= WS_TABSTOP | (&c == &layout::cmdStop ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        break;
    case layout::Kind::CheckBox: style |= WS_TABSTOP | BS_AUTOCHECKBOX; break;
    case layout::Kind::Label:
        windowClass = L"STATIC";
        style |= SS_CENTER;
        break;
    case layout::Kind::Circle:
        windowClass = kDotClass;
        style &= ~WS_VISIBLE; // hidden at start
        break;
    case layout::Kind::Picture:
        windowClass = L"STATIC";
        style |= SS_BITMAP; // takes the bitmap's own size
        // Its name for a screen reader; a bitmap static draws no text. Given
        // at creation: a bitmap static may ignore a later WM_SETTEXT (Wine's
        // does).
        text = layout::fingerBoardName;
        break;
    }
    return CreateWindowExW(0, windowClass, tonewick::widen(text).c_str(), style, c.left, c.top, c.width, c.height,
                           parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(frmTune::kFirstControlId + indexOf(c))),
                           instance, nullptr);
}

bool isCommandButton(HWND control)
{
    wchar_t name[16] = {};
    GetClassNameW(control, name, 16);
    const LONG_PTR type = GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
    return lstrcmpiW(name, L"BUTTON") == 0 && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
}

} // namespace

frmTune::frmTune(HINSTANCE instance, tonewick::SoundPlayer& sound, const std::string& exeFolder)
    : instance_(instance),
      controller_(*this, sound)
{
    registerClasses(instance, win32::windowProc<frmTune, &frmTune::handle, &frmTune::window_>);
    const SIZE frame = win32::outerSizeForDpi(clientForDpi(layout::kBaseDpi), kWindowStyle, layout::kBaseDpi);
    // Its owner window_ takes it at WM_NCCREATE (win32::windowProc).
    CreateWindowExW(0, kWindowClass, tonewick::widen(TONEWICK_PRODUCT_NAME).c_str(), kWindowStyle, CW_USEDEFAULT,
                    CW_USEDEFAULT, frame.cx, frame.cy, nullptr, nullptr, instance, this);
    if (!window_) {
        // A window that got as far as its WM_DESTROY posted the loop's end,
        // which would close the box that reports this at once.
        const DWORD error = GetLastError();
        MSG quit;
        PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        SetLastError(error);
        fail("Cannot create the window");
    }

    // Fonts, diagram and icons come with the layout for the window's dpi.
    for (size_t i = 0; i < controls_.size(); ++i) {
        const layout::Control& c = *layout::creationOrder[i];
        controls_[i] = create(window_.get(), instance, c);
        if (!controls_[i]) {
            const DWORD error = GetLastError();
            // Let go of the window quietly: nothing of it may run once this
            // object is gone, nor end the message loop of the box that
            // reports the failure.
            window_.reset();
            SetLastError(error);
            fail(("Cannot create the control " + std::string(c.name)).c_str());
        }
    }
    auto item = [this](const layout::Control& c) { return controls_[indexOf(c)]; };
    cmdStop = item(layout::cmdStop);
    chkRepeat = item(layout::chkRepeat);
    cmd4thG = item(layout::cmd4thG);
    cmd3rdC = item(layout::cmd3rdC);
    cmd2ndE = item(layout::cmd2ndE);
    cmd1stA = item(layout::cmd1stA);
    for (int i = 0; i < tonewick::TuningController::kStrings; ++i)
        maru[i] = item(layout::maru[i]);
    lbl4th = item(layout::lbl4th);
    lbl3rd = item(layout::lbl3rd);
    lbl2nd = item(layout::lbl2nd);
    lbl1st = item(layout::lbl1st);
    imgFingerBoard = item(layout::imgFingerBoard);
    SendMessageW(chkRepeat, BM_SETCHECK, BST_CHECKED, 0);

    // The window opens on the screen the system chose; its dpi is known now.
    const UINT dpi = win32::windowDpi(window_.get());
    if (dpi != layout::kBaseDpi) {
        RECT place;
        GetWindowRect(window_.get(), &place);
        sizeForDpi(dpi, place.left, place.top);
    }
    layOut(dpi);

    // Tab follows the stacking order; the controls were created bottom band
    // first, so stack them by tab index.
    HWND after = HWND_TOP;
    for (const layout::Control* c : layout::tabOrder) {
        HWND control = item(*c);
        SetWindowPos(control, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = control;
    }

    // Listen: Ctrl+L, and a command in the system menu, where a fixed dialog
    // keeps such a command. The window's face has its own menu (WM_CONTEXTMENU).
    ACCEL listenKey{FVIRTKEY | FCONTROL, 'L', kListenCommand};
    accelerators_.reset(CreateAcceleratorTableW(&listenKey, 1));
    if (HMENU system = GetSystemMenu(window_.get(), FALSE)) {
        AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(system, MF_STRING, kListenCommand, kListenItem);
    }

    // The start-up tick counts from the window's creation.
    SetTimer(window_.get(), timRepeat, layout::kStartupTickMs, nullptr);
    controller_.load(exeFolder);
}

frmTune::~frmTune()
{
    // The controls let go of the fonts and the diagram with the window.
    // Destroyed aloud, as the user's close does; its WM_NCDESTROY lets go of
    // it. Nothing when the user closed it already.
    if (window_)
        DestroyWindow(window_.get());
}

void frmTune::layOut(UINT dpi)
{
    const int d = static_cast<int>(dpi);
    for (size_t i = 0; i < controls_.size(); ++i) {
        const layout::Control& c = *layout::creationOrder[i];
        SetWindowPos(controls_[i], nullptr, layout::scaled(c.left, d), layout::scaled(c.top, d),
                     layout::scaled(c.width, d), layout::scaled(c.height, d), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    useResources(win32::DpiResources::build(instance_, dpi));
    InvalidateRect(window_.get(), nullptr, TRUE);
}

void frmTune::useResources(win32::DpiResources next)
{
    for (size_t i = 0; i < controls_.size(); ++i) {
        const layout::Kind kind = layout::creationOrder[i]->kind;
        if (kind != layout::Kind::Circle && kind != layout::Kind::Picture)
            SendMessageW(
                controls_[i], WM_SETFONT,
                reinterpret_cast<WPARAM>(kind == layout::Kind::Label ? next.labelFont.get() : next.guiFont.get()),
                TRUE);
    }
    const auto shown = reinterpret_cast<HBITMAP>(
        SendMessageW(imgFingerBoard, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(next.diagram.get())));
    // A static of the version 6 controls keeps a copy of a bitmap with alpha
    // and hands that back; ours goes with the old resources, a copy here.
    if (shown && shown != resources_.diagram.get())
        DeleteObject(shown);
    SendMessageW(window_.get(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(next.bigIcon.get()));
    SendMessageW(window_.get(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(next.smallIcon.get()));
    resources_ = std::move(next);
}

void frmTune::sizeForDpi(UINT dpi, int left, int top)
{
    win32::placeForDpi(window_.get(), clientForDpi(dpi), kWindowStyle, dpi, left, top);
}

void frmTune::show(int showCommand)
{
    ShowWindow(window_.get(), showCommand);
    UpdateWindow(window_.get());
    SetFocus(cmdStop);
}

bool frmTune::preTranslate(MSG& message)
{
    if (message.hwnd != window_.get() && !IsChild(window_.get(), message.hwnd))
        return false;
    if (accelerators_ && TranslateAcceleratorW(window_.get(), accelerators_.get(), &message))
        return true;
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
        // A focused command button takes Enter itself, as on the system's
        // dialogs; elsewhere Enter belongs to cmdStop, the default button,
        // while it is enabled.
        HWND focus = GetFocus();
        if (IsChild(window_.get(), focus) && isCommandButton(focus))
            clicked(focus);
        else if (IsWindowEnabled(cmdStop))
            clicked(cmdStop);
        return true;
    }
    // Tab and Space; Escape becomes IDCANCEL, which nothing answers.
    return IsDialogMessageW(window_.get(), &message);
}

void frmTune::contextMenu(POINT at)
{
    if (at.x == -1 && at.y == -1) {
        // From the keyboard: below the focused control's top-left corner, as
        // the system's own controls place theirs.
        HWND focus = GetFocus();
        RECT r;
        GetWindowRect(IsChild(window_.get(), focus) ? focus : window_.get(), &r);
        at = {r.left + (r.bottom - r.top) / 2, r.top + (r.bottom - r.top) / 2};
    }
    const win32::Owner<HMENU, DestroyMenu> menu(CreatePopupMenu());
    if (!menu || !AppendMenuW(menu.get(), MF_STRING, kListenCommand, kListenItem))
        return;
    TrackPopupMenu(menu.get(), TPM_RIGHTBUTTON, at.x, at.y, 0, window_.get(), nullptr);
}

void frmTune::clicked(HWND control)
{
    SendMessageW(window_.get(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
                 reinterpret_cast<LPARAM>(control));
}

LRESULT frmTune::handle(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) == kListenCommand && lParam == 0) {
            // The context menu's item or Ctrl+L.
            if (listen_)
                listen_();
        } else if (HIWORD(wParam) == BN_CLICKED) {
            const HWND control = reinterpret_cast<HWND>(lParam);
            if (control == cmdStop)
                controller_.stop();
            else if (control == chkRepeat)
                controller_.repeatToggled();
            else if (const size_t index = LOWORD(wParam) - kFirstControlId;
                     index < controls_.size() && controls_[index] == control) {
                // The string buttons by the table: its string's number.
                const auto& buttons = layout::stringButtons;
                const auto at = std::find(buttons.begin(), buttons.end(), layout::creationOrder[index]);
                if (at != buttons.end())
                    controller_.stringButton(static_cast<int>(at - buttons.begin()) + 1);
            }
        }
        return 0;
    case WM_CONTEXTMENU: contextMenu({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == kListenCommand) {
            if (listen_)
                listen_();
            return 0;
        }
        return DefWindowProcW(window_.get(), message, wParam, lParam);
    case WM_TIMER:
        if (wParam == timRepeat)
            controller_.tick();
        return 0;
    case WM_ACTIVATE:
        // As a dialog does: the focus goes back to the control that had it.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (IsChild(window_.get(), focus))
                lastFocus_ = focus;
        } else {
            HWND focus = lastFocus_ ? lastFocus_ : cmdStop;
            SetFocus(IsWindowEnabled(focus) ? focus : GetNextDlgTabItem(window_.get(), focus, FALSE));
        }
        return 0;
    case WM_GETDPISCALEDSIZE: {
        // Asked before a move to a screen of another dpi: the size there.
        // Without an answer the system scales the whole frame, whose parts
        // round each their own way, and the client area drifts.
        const auto dpi = static_cast<UINT>(wParam);
        *reinterpret_cast<SIZE*>(lParam) = win32::outerSizeForDpi(clientForDpi(dpi), kWindowStyle, dpi);
        return TRUE;
    }
    case WM_DPICHANGED: {
        // Moved to a screen of another dpi: laid out anew, where the system
        // suggests, at the size for that dpi whatever size it suggests.
        const UINT dpi = HIWORD(wParam);
        const RECT suggested = *reinterpret_cast<const RECT*>(lParam);
        layOut(dpi);
        sizeForDpi(dpi, suggested.left, suggested.top);
        return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window_.get(), message, wParam, lParam);
    }
}

int frmTune::repeatValue() const
{
    switch (SendMessageW(chkRepeat, BM_GETCHECK, 0, 0)) {
    case BST_CHECKED: return 1;
    case BST_INDETERMINATE: return 2;
    default: return 0;
    }
}

void frmTune::setStopEnabled(bool enabled)
{
    EnableWindow(cmdStop, enabled);
}

void frmTune::setDotVisible(int index, bool visible)
{
    // A lit dot carries the chosen string's name as its window text, which
    // the system's accessibility proxy reads as the name of the dot's client
    // object; the dot draws none. Named before it is shown and unnamed once
    // hidden, so that the show and hide events find the name. The events are
    // raised for that client object: the system raises its own only for the
    // window object, and Wine not even those.
    HWND dot = maru[index];
    if (((GetWindowLongPtrW(dot, GWL_STYLE) & WS_VISIBLE) != 0) == visible)
        return; // Stop puts out a dot that may never have been lit
    auto notify = [dot](DWORD event) { NotifyWinEvent(event, dot, OBJID_CLIENT, CHILDID_SELF); };
    if (visible) {
        SetWindowTextW(dot, tonewick::widen(layout::chosenStringName(index)).c_str());
        notify(EVENT_OBJECT_NAMECHANGE);
    }
    ShowWindow(dot, visible ? SW_SHOWNA : SW_HIDE);
    notify(visible ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE);
    if (!visible) {
        SetWindowTextW(dot, L"");
        notify(EVENT_OBJECT_NAMECHANGE);
    }
}

void frmTune::setTimerInterval(int milliseconds)
{
    // Setting the timer again restarts its count from now.
    if (milliseconds > 0)
        SetTimer(window_.get(), timRepeat, static_cast<UINT>(milliseconds), nullptr);
    else
        KillTimer(window_.get(), timRepeat);
}
