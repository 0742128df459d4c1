#include "frmTune.h"

#include "ControlTable.h"
#include "Product.h"
#include "Resources.h"
#include "Utf16.h"
#include "WholePixels.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace layout = tonewick::layout;

const wchar_t* const kWindowClass = L"TonewickFrmTune";
const wchar_t* const kDotClass = L"TonewickDot";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU; // fixed single border
// Control identifiers start above IDOK and IDCANCEL, which the dialog
// manager sends for Enter and Escape.
constexpr int kFirstControlId = 100;

int controlId(const layout::Control& c)
{
    const auto at = std::find(layout::creationOrder.begin(), layout::creationOrder.end(), &c);
    return kFirstControlId + static_cast<int>(at - layout::creationOrder.begin());
}

// A dot of maru: a circle filled with the dots' colour, no outline.
LRESULT CALLBACK dotProc(HWND dot, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PAINT)
        return DefWindowProcW(dot, message, wParam, lParam);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dot, &paint);
    RECT r;
    GetClientRect(dot, &r);
    const layout::Rgb c = layout::dotColour;
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(DC_BRUSH));
    SetDCBrushColor(dc, RGB(c.red, c.green, c.blue));
    // Without a pen the figure loses its right and bottom edge: one more
    // fills the whole square.
    Ellipse(dc, r.left, r.top, r.right + 1, r.bottom + 1);
    EndPaint(dot, &paint);
    return 0;
}

// What failed, with the system's own words for why.
[[noreturn]] void fail(const char* what)
{
    const DWORD error = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string why = text ? tonewick::narrow(text) : std::string();
    LocalFree(text);
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' '))
        why.pop_back();
    throw std::runtime_error(std::string(what) + " (error " + std::to_string(error) + (why.empty() ? "" : ": " + why)
                             + ")");
}

// Once for the process: every window shares the classes.
void registerClasses(HINSTANCE instance, LRESULT(CALLBACK* windowProc)(HWND, UINT, WPARAM, LPARAM))
{
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSEXW window{};
    window.cbSize = sizeof window;
    window.lpfnWndProc = windowProc;
    window.hInstance = instance;
    window.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_TONEWICK), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
    window.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_TONEWICK), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                                   LR_SHARED));
    window.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&window))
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
                           parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId(c))), instance, nullptr);
}

HFONT createLabelFont(UINT dpi)
{
    const layout::Font& f = layout::labelFont;
    const int height = -MulDiv(f.points, static_cast<int>(dpi), 72);
    // Asked for as the table gives it; the font mapper substitutes where the
    // face is missing.
    return CreateFontW(height, 0, 0, 0, f.weight, FALSE, FALSE, FALSE, static_cast<BYTE>(f.charset), OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       tonewick::widen(f.face).c_str());
}

// Sent when the window moves to a screen of another dpi; older headers lack it.
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

// The per-monitor calls came with Windows 10; looked up, so that the program
// still runs where they are missing, at the system's dpi.
template <typename F> F* user32Call(const char* name)
{
    return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

UINT systemDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : layout::kBaseDpi;
}

UINT windowDpi(HWND window)
{
    static auto* const call = user32Call<UINT WINAPI(HWND)>("GetDpiForWindow");
    const UINT dpi = call ? call(window) : 0;
    return dpi ? dpi : systemDpi();
}

int metricForDpi(int index, UINT dpi)
{
    static auto* const call = user32Call<int WINAPI(int, UINT)>("GetSystemMetricsForDpi");
    return call ? call(index, dpi)
                : MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(systemDpi()));
}

// The outer size of a window whose client area is the table's, at dpi.
SIZE frameSize(UINT dpi)
{
    static auto* const call = user32Call<BOOL WINAPI(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, layout::scaled(layout::kClientWidth, static_cast<int>(dpi)),
               layout::scaled(layout::kClientHeight, static_cast<int>(dpi))};
    if (!call || !call(&frame, kWindowStyle, FALSE, 0, dpi))
        AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// The diagram for a scaled screen, from the one in the resource: its lines
// at their scaled places, each one whole-pixel width, in its own colours.
HBITMAP enlargedBoard(HBITMAP board, UINT dpi)
{
    BITMAP info{};
    if (!GetObjectW(board, sizeof info, &info))
        return nullptr;
    const int width = info.bmWidth, height = info.bmHeight;
    BITMAPINFO in{};
    in.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<DWORD> source(static_cast<size_t>(width) * height);
    HDC screen = GetDC(nullptr);
    const bool read = GetDIBits(screen, board, 0, height, source.data(), &in, DIB_RGB_COLORS) == height;
    ReleaseDC(nullptr, screen);
    if (!read)
        return nullptr;

    const int big = static_cast<int>(dpi);
    BITMAPINFO out{};
    out.bmiHeader = {sizeof(BITMAPINFOHEADER),
                     layout::scaled(width, big),
                     -layout::scaled(height, big),
                     1,
                     32,
                     BI_RGB,
                     0,
                     0,
                     0,
                     0,
                     0};
    void* bits = nullptr;
    HBITMAP enlarged = CreateDIBSection(nullptr, &out, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!enlarged)
        return nullptr;
    auto* pixels = static_cast<DWORD*>(bits);
    const int outWidth = out.bmiHeader.biWidth;
    const DWORD ground = source[0]; // the corner is ground
    std::fill_n(pixels, static_cast<size_t>(outWidth) * -out.bmiHeader.biHeight, ground);
    auto at = [&](int x, int y) { return source[static_cast<size_t>(y) * width + x]; };
    tonewick::pictures::enlargeLines(
        width, height, big, [&](int x, int y) { return at(x, y) != ground; },
        [&](int x, int y, int left, int top, int right, int bottom) {
            for (int row = top; row < bottom; ++row)
                std::fill(pixels + static_cast<size_t>(row) * outWidth + left,
                          pixels + static_cast<size_t>(row) * outWidth + right, at(x, y));
        });
    GdiFlush();
    return enlarged;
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
    registerClasses(instance, windowProc);
    const SIZE frame = frameSize(layout::kBaseDpi);
    window_ = CreateWindowExW(0, kWindowClass, tonewick::widen(TONEWICK_PRODUCT_NAME).c_str(), kWindowStyle,
                              CW_USEDEFAULT, CW_USEDEFAULT, frame.cx, frame.cy, nullptr, nullptr, instance, this);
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
    for (const layout::Control* c : layout::creationOrder) {
        if (!create(window_, instance, *c)) {
            const DWORD error = GetLastError();
            // Let go of the window quietly: nothing of it may run once this
            // object is gone, nor end the message loop of the box that
            // reports the failure.
            SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            DestroyWindow(window_);
            SetLastError(error);
            fail(("Cannot create the control " + std::string(c->name)).c_str());
        }
    }
    auto item = [this](const layout::Control& c) { return GetDlgItem(window_, controlId(c)); };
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
    fingerBoard_ = static_cast<HBITMAP>(
        LoadImageW(instance, MAKEINTRESOURCEW(IDB_FINGERBOARD), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));

    // The window opens on the screen the system chose; its dpi is known now.
    const UINT dpi = windowDpi(window_);
    if (dpi != layout::kBaseDpi) {
        const SIZE scaledFrame = frameSize(dpi);
        SetWindowPos(window_, nullptr, 0, 0, scaledFrame.cx, scaledFrame.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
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

    // The start-up tick counts from the window's creation.
    SetTimer(window_, timRepeat, layout::kStartupTickMs, nullptr);
    controller_.load(exeFolder);
}

frmTune::~frmTune()
{
    if (IsWindow(window_))
        DestroyWindow(window_);
    DeleteObject(labelFont_);
    if (guiFont_)
        DeleteObject(guiFont_);
    DeleteObject(fingerBoard_);
    if (scaledBoard_)
        DeleteObject(scaledBoard_);
    if (bigIcon_)
        DestroyIcon(bigIcon_);
    if (smallIcon_)
        DestroyIcon(smallIcon_);
}

void frmTune::layOut(UINT dpi)
{
    const int d = static_cast<int>(dpi);
    for (const layout::Control* c : layout::creationOrder)
        SetWindowPos(GetDlgItem(window_, controlId(*c)), nullptr, layout::scaled(c->left, d), layout::scaled(c->top, d),
                     layout::scaled(c->width, d), layout::scaled(c->height, d), SWP_NOZORDER | SWP_NOACTIVATE);
    setFonts(dpi);
    setDiagram(dpi);
    setIcons(dpi);
    InvalidateRect(window_, nullptr, TRUE);
}

void frmTune::setFonts(UINT dpi)
{
    // The stock GUI font is made for the system's dpi; for another, the same
    // font at that dpi's height.
    HFONT stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HFONT gui = stock;
    const UINT system = systemDpi();
    if (dpi != system) {
        LOGFONTW font{};
        GetObjectW(stock, sizeof font, &font);
        font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(system));
        gui = CreateFontIndirectW(&font);
    }
    HFONT label = createLabelFont(dpi);
    for (const layout::Control* c : layout::creationOrder)
        if (c->kind != layout::Kind::Circle && c->kind != layout::Kind::Picture)
            SendMessageW(GetDlgItem(window_, controlId(*c)), WM_SETFONT,
                         reinterpret_cast<WPARAM>(c->kind == layout::Kind::Label ? label : gui), TRUE);
    if (labelFont_)
        DeleteObject(labelFont_);
    if (guiFont_)
        DeleteObject(guiFont_);
    labelFont_ = label;
    guiFont_ = gui == stock ? nullptr : gui;
}

void frmTune::setDiagram(UINT dpi)
{
    HBITMAP board = dpi == layout::kBaseDpi ? fingerBoard_ : enlargedBoard(fingerBoard_, dpi);
    const auto shown = reinterpret_cast<HBITMAP>(
        SendMessageW(imgFingerBoard, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(board)));
    // A static of the version 6 controls keeps a copy of a bitmap with alpha
    // and hands that back; ours are freed below, a copy here.
    if (shown && shown != fingerBoard_ && shown != scaledBoard_)
        DeleteObject(shown);
    if (scaledBoard_)
        DeleteObject(scaledBoard_);
    scaledBoard_ = board == fingerBoard_ ? nullptr : board;
}

void frmTune::setIcons(UINT dpi)
{
    // The icon file holds the design at 32 pixels and its whole-pixel
    // enlargements; the system picks the nearest for each size.
    auto load = [&](int x, int y) {
        return static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_TONEWICK), IMAGE_ICON,
                                             metricForDpi(x, dpi), metricForDpi(y, dpi), 0));
    };
    HICON big = load(SM_CXICON, SM_CYICON);
    HICON small = load(SM_CXSMICON, SM_CYSMICON);
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    if (bigIcon_)
        DestroyIcon(bigIcon_);
    if (smallIcon_)
        DestroyIcon(smallIcon_);
    bigIcon_ = big;
    smallIcon_ = small;
}

void frmTune::show(int showCommand)
{
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
    SetFocus(cmdStop);
}

bool frmTune::preTranslate(MSG& message)
{
    if (message.hwnd != window_ && !IsChild(window_, message.hwnd))
        return false;
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
        // A focused command button takes Enter itself, as on the system's
        // dialogs; elsewhere Enter belongs to cmdStop, the default button,
        // while it is enabled.
        HWND focus = GetFocus();
        if (IsChild(window_, focus) && isCommandButton(focus))
            clicked(focus);
        else if (IsWindowEnabled(cmdStop))
            clicked(cmdStop);
        return true;
    }
    // Tab and Space; Escape becomes IDCANCEL, which nothing answers.
    return IsDialogMessageW(window_, &message);
}

void frmTune::clicked(HWND control)
{
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

LRESULT CALLBACK frmTune::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<frmTune*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<frmTune*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self ? self->handle(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT frmTune::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            const HWND control = reinterpret_cast<HWND>(lParam);
            if (control == cmdStop)
                controller_.stop();
            else if (control == chkRepeat)
                controller_.repeatToggled();
            else
                for (int number = 1; number <= tonewick::TuningController::kStrings; ++number)
                    if (control == GetDlgItem(window_, controlId(*layout::stringButtons[number - 1])))
                        controller_.stringButton(number);
        }
        return 0;
    case WM_TIMER:
        if (wParam == timRepeat)
            controller_.tick();
        return 0;
    case WM_ACTIVATE:
        // As a dialog does: the focus goes back to the control that had it.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (IsChild(window_, focus))
                lastFocus_ = focus;
        } else {
            HWND focus = lastFocus_ ? lastFocus_ : cmdStop;
            SetFocus(IsWindowEnabled(focus) ? focus : GetNextDlgTabItem(window_, focus, FALSE));
        }
        return 0;
    case WM_DPICHANGED: {
        // Moved to a screen of another dpi: laid out anew, in the rectangle
        // the system suggests.
        layOut(HIWORD(wParam));
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window_, message, wParam, lParam);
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
        SetTimer(window_, timRepeat, static_cast<UINT>(milliseconds), nullptr);
    else
        KillTimer(window_, timRepeat);
}
