/*
 * Shows a listening core's display in a fixed-size window and tells the core of opening, closing,
 * plays and the chosen string. Changes end in show(), which steps the core, compares its display
 * with shown_, updates the controls that differ and sets a timer for the next change due by time
 * alone. Painting and label colours read shown_ later, when the system asks for them. open() makes
 * the controls before it lays them out for the dpi, and both before it opens the core. The code
 * expects to run on the window's thread throughout.
 */
#include "frmListen.h"

#include "ListenLayout.h"
#include "MeterShapes.h"
#include "Painting.h"
#include "PerMonitor.h"
#include "Resources.h"
#include "Utf16.h"
#include "WindowClass.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

namespace layout = tonewick::listen::layout;
namespace win32 = tonewick::win32;
using tonewick::layout::scaled;
using tonewick::listen::Milliseconds;
using tonewick::listen::Phase;
using tonewick::listen::TimePoint;

const wchar_t* const kMeterClass = L"TonewickMeter";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU; // fixed, as the tuning window

} // namespace

namespace {

// Compares addresses, not contents, so the table's own object must be passed. The index plus
// kFirstControlId is the control's id. For an object outside the table the result is
// controls.size(), which as an id belongs to the first strum row.
size_t indexOf(const tonewick::layout::Control& c)
{
    return static_cast<size_t>(std::find(layout::controls.begin(), layout::controls.end(), &c)
                               - layout::controls.begin());
}

SIZE clientForDpi(UINT dpi)
{
    return {scaled(layout::kClientWidth, static_cast<int>(dpi)), scaled(layout::kClientHeight, static_cast<int>(dpi))};
}

COLORREF colour(tonewick::layout::Rgb c)
{
    return RGB(c.red, c.green, c.blue);
}

// The layout's font at dpi; no face is the system's message font.
win32::GdiObject<HFONT> fontForDpi(const layout::Font& f, UINT dpi)
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW font{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        font = metrics.lfMessageFont;
    else
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    // lstrcpynW cuts a face name that is too long for the structure and still ends it with a null.
    if (!f.face.empty())
        lstrcpynW(font.lfFaceName, tonewick::widen(f.face).c_str(), LF_FACESIZE);
    // A negative height asks for the size of the characters without their internal leading, which
    // is what points measure: 9 pt is -12 at 96 dpi and -18 at 144.
    font.lfHeight = -MulDiv(f.points, static_cast<int>(dpi), 72);
    // The width belonged to the height just replaced; 0 lets the font mapper choose one that suits
    // the new height.
    font.lfWidth = 0;
    font.lfWeight = f.weight;
    return win32::GdiObject<HFONT>(CreateFontIndirectW(&font));
}

// The buttons' font, as the tuning window's: the stock GUI font at dpi.
win32::GdiObject<HFONT> buttonFontForDpi(UINT dpi)
{
    LOGFONTW font{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    // The stock font's height is already that of the system's dpi, so it is scaled from there and
    // not from points: -12 at a system dpi of 96 becomes -18 for 144.
    font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(win32::systemDpi()));
    return win32::GdiObject<HFONT>(CreateFontIndirectW(&font));
}

DWORD alignStyle(layout::Align a)
{
    switch (a) {
    case layout::Align::Left: return SS_LEFT;
    case layout::Align::Right: return SS_RIGHT;
    case layout::Align::Centre: break;
    }
    return SS_CENTER;
}

// A label's text. "&" is doubled: the accessibility proxies take a single one
// for a mnemonic and drop it from the name, whatever the label's style says
// (Wine's do), so the label draws it as a mnemonic's prefix too.
void setText(HWND control, const std::string& text)
{
    std::wstring wide;
    for (const wchar_t c : tonewick::widen(text))
        wide += c == L'&' ? std::wstring(L"&&") : std::wstring(1, c);
    // The control's text is read back and left alone when equal, which spares a repaint. The
    // buffer has room for the terminator, and the resize to the count copied cuts it off again;
    // with it left in, the comparison would never match. Both sides hold the doubled "&".
    const int length = GetWindowTextLengthW(control);
    std::wstring now(static_cast<size_t>(length) + 1, L'\0');
    now.resize(static_cast<size_t>(GetWindowTextW(control, now.data(), length + 1)));
    if (wide != now)
        SetWindowTextW(control, wide.c_str());
}

// The level's bar as a screen reader reads it: the system's proxy gives a
// window's text as its name and no value, so the name carries the level, as
// the meter's carries the reading.
std::wstring levelName(const tonewick::listen::Display& shown)
{
    return tonewick::widen(std::string(layout::lblLevel.caption) + ": " + tonewick::listen::levelText(shown));
}

void registerClasses(HINSTANCE instance, WNDPROC windowProc, WNDPROC meterProc)
{
    // Classes last as long as the process and a name can be registered only once, so later
    // openings, by this object or another, return here.
    static bool registered = false;
    if (registered)
        return;
    // No background brush is set: the system erases nothing before a paint, and meterMessage
    // covers the whole area itself.
    WNDCLASSEXW meter{};
    meter.cbSize = sizeof meter;
    meter.lpfnWndProc = meterProc;
    meter.hInstance = instance;
    meter.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    meter.lpszClassName = kMeterClass;
    registered = win32::registerWindowClass(instance, windowProc, frmListen::kWindowClass) && RegisterClassExW(&meter);
}

} // namespace

namespace {

std::function<TimePoint()> clockOf(const tonewick::listen::Listener::Parts& parts)
{
    if (parts.clock)
        return parts.clock;
    // A steady clock never jumps when the system's time is set, so the waits reckoned from it
    // hold.
    return [] { return std::chrono::steady_clock::now(); };
}

tonewick::listen::Listener::Parts onThisThread(tonewick::listen::Listener::Parts parts)
{
    // Filled in here too, so that the core reads the same clock as the window; show() subtracts a
    // time of the one from a time of the other.
    parts.clock = clockOf(parts);
    // The device's calls come on the window's thread already.
    parts.post = [](std::function<void()> call) { call(); };
    return parts;
}

} // namespace

// clock_ copies from parts before core_ takes them by move. Members are initialised in the order
// of their declaration, whatever this list says, so clock_ must stay declared ahead of core_.
frmListen::frmListen(HINSTANCE instance, tonewick::listen::Listener::Parts parts)
    : instance_(instance),
      clock_(clockOf(parts)),
      core_(onThisThread(std::move(parts)))
{
    // The callback holds this object's address, so the object must stay where it is while the core
    // lives. A change reported while the window is closed ends at show()'s first test.
    core_.onChange([this] { show(); });
}

frmListen::~frmListen()
{
    // Done here, while the members still live: the meter's windows keep their pointer to this
    // object and call meterMessage as they are destroyed.
    close();
}

void frmListen::open(HWND beside)
{
    // Already open: the window is restored and brought to the front, and the listening goes on as
    // it was.
    if (window_) {
        ShowWindow(window_.get(), SW_SHOWNORMAL);
        SetForegroundWindow(window_.get());
        return;
    }
    // The first procedure is given window_ as owner, the meter's none: child windows are destroyed
    // along with their parent.
    registerClasses(instance_, win32::windowProc<frmListen, &frmListen::handle, &frmListen::window_>,
                    win32::windowProc<frmListen, &frmListen::meterMessage>);
    // A provisional size at 96 dpi; the real one is set further down, once the screen is known.
    const SIZE frame = win32::outerSizeForDpi(clientForDpi(USER_DEFAULT_SCREEN_DPI), kWindowStyle,
                                              USER_DEFAULT_SCREEN_DPI);
    // The result is not needed. windowProc puts the handle into window_ at WM_NCCREATE and lets go
    // of it at WM_NCDESTROY, so a creation that fails at either stage leaves window_ empty for the
    // test below.
    CreateWindowExW(0, kWindowClass, tonewick::widen(layout::kTitle).c_str(), kWindowStyle, CW_USEDEFAULT,
                    CW_USEDEFAULT, frame.cx, frame.cy, nullptr, nullptr, instance_, this);
    if (!window_) {
        std::fprintf(stderr, "tonewick: cannot open the Listen window\n");
        return;
    }
    for (size_t i = 0; i < layout::controls.size(); ++i) {
        const tonewick::layout::Control& c = *layout::controls[i];
        const bool button = c.kind == tonewick::layout::Kind::CommandButton;
        DWORD style = WS_CHILD | WS_VISIBLE;
        if (button)
            style |= WS_TABSTOP | BS_DEFPUSHBUTTON;
        else if (c.kind != tonewick::layout::Kind::Picture)
            style |= (&c == &layout::lblString       ? alignStyle(layout::stringAlign)
                          : &c == &layout::lblNote   ? alignStyle(layout::noteAlign)
                          : &c == &layout::lblCents  ? alignStyle(layout::centsAlign)
                          : &c == &layout::lblHz     ? alignStyle(layout::hzAlign)
                          : &c == &layout::lblAdvice ? alignStyle(layout::adviceAlign)
                          : &c == &layout::lblLevel  ? alignStyle(layout::levelAlign)
                                                     : alignStyle(layout::statusAlign));
        // The meter and the level's bar paint themselves.
        const wchar_t* windowClass = button             ? L"BUTTON"
            : c.kind == tonewick::layout::Kind::Picture ? kMeterClass
                                                        : L"STATIC";
        // The id carries the control's index in the table, by which item() and layOut() find it
        // again. Places and sizes are those of 96 dpi until layOut() scales them. The last
        // parameter gives the meter's class its object.
        HWND control = CreateWindowExW(
            0, windowClass, tonewick::widen(c.caption).c_str(), style, c.left, c.top, c.width, c.height, window_.get(),
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + i)), instance_, this);
        // One control missing gives up the whole window. The error is printed before close(),
        // whose own calls could replace it.
        if (!control) {
            std::fprintf(stderr, "tonewick: cannot make the Listen window's %s (error %lu)\n",
                         std::string(c.name).c_str(), GetLastError());
            close();
            return;
        }
    }
    // The strum view's rows, after the controls, hidden until a strum.
    for (size_t i = 0; i < layout::lblStrumRows.size(); ++i) {
        const tonewick::layout::Control& c = layout::lblStrumRows[i];
        // The ids go on where the table's end, so the two ranges must not overlap.
        lblStrumRows_[i] = CreateWindowExW(
            0, L"STATIC", L"", WS_CHILD | alignStyle(layout::strumAlign), c.left, c.top, c.width, c.height,
            window_.get(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + layout::controls.size() + i)),
            instance_, this);
        if (!lblStrumRows_[i]) {
            std::fprintf(stderr, "tonewick: cannot make the Listen window's %s (error %lu)\n",
                         std::string(c.name).c_str(), GetLastError());
            close();
            return;
        }
    }
    auto item = [this](const tonewick::layout::Control& c) {
        return GetDlgItem(window_.get(), kFirstControlId + static_cast<int>(indexOf(c)));
    };
    lblString_ = item(layout::lblString);
    lblNote_ = item(layout::lblNote);
    picMeter_ = item(layout::picMeter);
    lblCents_ = item(layout::lblCents);
    lblHz_ = item(layout::lblHz);
    lblStatus_ = item(layout::lblStatus);
    lblAdvice_ = item(layout::lblAdvice);
    lblLevel_ = item(layout::lblLevel);
    picLevel_ = item(layout::picLevel);
    cmdClose_ = item(layout::cmdClose);

    // Beside the tuning window, at the dpi of its screen.
    const UINT dpi = win32::windowDpi(beside ? beside : window_.get());
    // With no window to stand beside, this stays an empty rectangle at 0, 0, and the screen is the
    // one this window was created on.
    RECT tuning{};
    if (beside)
        GetWindowRect(beside, &tuning);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(beside ? beside : window_.get(), MONITOR_DEFAULTTONEAREST), &monitor);
    // Needed before the window is moved, since the place beside the tuning window depends on the
    // outer size at that screen's dpi.
    const SIZE outer = win32::outerSizeForDpi(clientForDpi(dpi), kWindowStyle, dpi);
    const RECT& work = monitor.rcWork;
    const layout::Point at = layout::besideTuningWindow(
        {tuning.left, tuning.top, tuning.right - tuning.left, tuning.bottom - tuning.top}, outer.cx, outer.cy,
        {work.left, work.top, work.right - work.left, work.bottom - work.top},
        scaled(layout::kGapToTuningWindow, static_cast<int>(dpi)));
    // The move to another screen can send WM_DPICHANGED from inside this call, which lays the
    // window out by itself. The layout that follows serves the case where no such message comes,
    // and asks the window for the dpi it really got.
    sizeForDpi(dpi, at.x, at.y);
    layOut(win32::windowDpi(window_.get()));

    // The controls are new and hold nothing of an earlier opening. Compared with the last display
    // shown, any part that happened to be equal would be left unset.
    shown_ = {};
    core_.open(clock_());
    show();
    // What a screen reader finds on the meter before anything was told.
    setText(picMeter_, shown_.statusText);
    // Shown only now that it is placed and filled, so it never appears half built.
    ShowWindow(window_.get(), SW_SHOWNORMAL);
    UpdateWindow(window_.get());
    SetFocus(cmdClose_);
}

void frmListen::close()
{
    // The core goes first, so that a change it may report on the way still finds the controls.
    // Destroying the window then also ends a pending timChange timer.
    core_.close();
    window_.reset();
}

bool frmListen::preTranslate(MSG& message)
{
    // A message for another window is left to the caller's loop. True means the message is used up
    // and must not be dispatched as well.
    if (!window_ || (message.hwnd != window_.get() && !IsChild(window_.get(), message.hwnd)))
        return false;
    // Taken before IsDialogMessageW sees the key, which would turn it into an IDCANCEL command.
    if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
        close();
        return true;
    }
    // Enter and Space on Close; Tab stays on it.
    return IsDialogMessageW(window_.get(), &message);
}

void frmListen::layOut(UINT dpi)
{
    // Kept for the painting, which scales the meter's shapes by it.
    dpi_ = dpi;
    const int d = static_cast<int>(dpi);
    for (size_t i = 0; i < layout::controls.size(); ++i) {
        const tonewick::layout::Control& c = *layout::controls[i];
        SetWindowPos(GetDlgItem(window_.get(), kFirstControlId + static_cast<int>(i)), nullptr, scaled(c.left, d),
                     scaled(c.top, d), scaled(c.width, d), scaled(c.height, d), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    auto stringFont = fontForDpi(layout::stringFont, dpi);
    auto noteFont = fontForDpi(layout::noteFont, dpi);
    auto readingFont = fontForDpi(layout::readingFont, dpi);
    auto statusFont = fontForDpi(layout::statusFont, dpi);
    auto adviceFont = fontForDpi(layout::adviceFont, dpi);
    auto meterFont = fontForDpi(layout::meterFont, dpi);
    for (size_t i = 0; i < layout::lblStrumRows.size(); ++i) {
        const tonewick::layout::Control& c = layout::lblStrumRows[i];
        SetWindowPos(lblStrumRows_[i], nullptr, scaled(c.left, d), scaled(c.top, d), scaled(c.width, d),
                     scaled(c.height, d), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    auto strumFont = fontForDpi(layout::strumFont, dpi);
    for (HWND row : lblStrumRows_)
        SendMessageW(row, WM_SETFONT, reinterpret_cast<WPARAM>(strumFont.get()), TRUE);
    auto buttonFont = buttonFontForDpi(dpi);
    SendMessageW(lblString_, WM_SETFONT, reinterpret_cast<WPARAM>(stringFont.get()), TRUE);
    SendMessageW(lblNote_, WM_SETFONT, reinterpret_cast<WPARAM>(noteFont.get()), TRUE);
    SendMessageW(lblAdvice_, WM_SETFONT, reinterpret_cast<WPARAM>(adviceFont.get()), TRUE);
    SendMessageW(lblLevel_, WM_SETFONT, reinterpret_cast<WPARAM>(meterFont.get()), TRUE);
    SendMessageW(lblCents_, WM_SETFONT, reinterpret_cast<WPARAM>(readingFont.get()), TRUE);
    SendMessageW(lblHz_, WM_SETFONT, reinterpret_cast<WPARAM>(readingFont.get()), TRUE);
    SendMessageW(lblStatus_, WM_SETFONT, reinterpret_cast<WPARAM>(statusFont.get()), TRUE);
    SendMessageW(cmdClose_, WM_SETFONT, reinterpret_cast<WPARAM>(buttonFont.get()), TRUE);
    // The icons for the dpi, as the tuning window's.
    auto bigIcon = win32::iconForDpi(instance_, SM_CXICON, SM_CYICON, dpi);
    auto smallIcon = win32::iconForDpi(instance_, SM_CXSMICON, SM_CYSMICON, dpi);
    SendMessageW(window_.get(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon.get()));
    SendMessageW(window_.get(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon.get()));
    // These moves free the old icons and fonts, and so come after the controls and the window have
    // been given the new ones. In the other order a control could draw with a font already
    // deleted.
    bigIcon_ = std::move(bigIcon);
    smallIcon_ = std::move(smallIcon);
    stringFont_ = std::move(stringFont);
    noteFont_ = std::move(noteFont);
    readingFont_ = std::move(readingFont);
    statusFont_ = std::move(statusFont);
    adviceFont_ = std::move(adviceFont);
    meterFont_ = std::move(meterFont);
    buttonFont_ = std::move(buttonFont);
    strumFont_ = std::move(strumFont);
    InvalidateRect(window_.get(), nullptr, TRUE);
}

void frmListen::sizeForDpi(UINT dpi, int left, int top)
{
    win32::placeForDpi(window_.get(), clientForDpi(dpi), kWindowStyle, dpi, left, top);
}

void frmListen::playing(int stringIndex)
{
    // A negative index stands for no string; neither it nor a play with the window closed is
    // passed to the core.
    if (!window_ || stringIndex < 0)
        return;
    core_.playStarting(stringIndex, clock_());
    show();
    // Painted now, the labels too (UpdateWindow alone paints no child): the
    // play blocks this thread until the tone has ended.
    RedrawWindow(window_.get(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void frmListen::played()
{
    if (!window_)
        return;
    // The clock is read afresh, because the play has held up this thread since playing() read it.
    core_.playEnded(clock_());
    show();
}

void frmListen::choose(int stringIndex)
{
    // Passed on even while the window is closed, unlike a play; only the showing is left out then.
    core_.choose(stringIndex);
    show();
}

void frmListen::show()
{
    if (!window_)
        return;
    // One reading serves both the step and the wait reckoned from it below, so the two agree.
    const TimePoint now = clock_();
    const tonewick::listen::Listener::Step step = core_.step(now);
    const tonewick::listen::Display& d = step.display;
    if (d != shown_) {
        setText(lblString_, d.stringText);
        setText(lblNote_, d.noteText);
        setText(lblCents_, d.centsText);
        setText(lblHz_, d.hzText);
        setText(lblStatus_, d.statusText);
        setText(lblAdvice_, d.adviceText);
        // The colour is no part of the text, so setText() does not notice this change. The labels
        // are marked for painting and ask for their colour again through WM_CTLCOLORSTATIC.
        if (d.dimmed != shown_.dimmed)
            for (HWND control : {lblString_, lblNote_, lblCents_, lblHz_})
                InvalidateRect(control, nullptr, TRUE);
        // The fields listed are those that call for a new meter picture. Nothing is erased first,
        // as the finished picture covers the whole area.
        if (d.needleShown != shown_.needleShown || d.needleCents != shown_.needleCents || d.inTune != shown_.inTune
            || d.dimmed != shown_.dimmed || d.beyond != shown_.beyond)
            InvalidateRect(picMeter_, nullptr, FALSE);
        if (d.levelDb != shown_.levelDb)
            InvalidateRect(picLevel_, nullptr, FALSE);
        for (size_t i = 0; i < lblStrumRows_.size(); ++i) {
            setText(lblStrumRows_[i], d.strumRows[i].text);
            if (d.strumRows[i].heard != shown_.strumRows[i].heard
                || d.strumRows[i].inTune != shown_.strumRows[i].inTune)
                InvalidateRect(lblStrumRows_[i], nullptr, TRUE);
        }
        // The strum's rows and the single reading take turns; status, advice and level stay in
        // both views. SW_SHOWNA shows a control without activating it.
        if (d.strumShown != shown_.strumShown) {
            for (HWND control : {lblString_, lblNote_, picMeter_, lblCents_, lblHz_})
                ShowWindow(control, d.strumShown ? SW_HIDE : SW_SHOWNA);
            for (HWND row : lblStrumRows_)
                ShowWindow(row, d.strumShown ? SW_SHOWNA : SW_HIDE);
        }
        // Only after the comparisons above, which need the old display, and before any paint
        // message asked for here is handled, which needs the new one.
        shown_ = d;
    }
    // The meter's name is what a screen reader says of the reading; it
    // changes only when the model says to tell, never with each block.
    if (step.told) {
        // The name is set before the events go out, so that a screen reader asking at once gets
        // the new one.
        setText(picMeter_, *step.told);
        NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, picMeter_, OBJID_CLIENT, CHILDID_SELF);
        NotifyWinEvent(EVENT_OBJECT_LIVEREGIONCHANGED, picMeter_, OBJID_CLIENT, CHILDID_SELF);
    }
    // Woken once more when the display changes by itself (a reading dims or
    // goes); blocks come every 20 ms anyway while the device runs.
    if (step.wake) {
        // Rounded up, so that the timer does not fire before the change is due: 12.3 ms waits 13.
        // A moment already past gives a negative count, which the minimum catches before the cast
        // would make it a huge wait. Setting the same timer id again replaces the one pending.
        const auto wait = std::chrono::ceil<Milliseconds>(*step.wake - now).count();
        SetTimer(window_.get(), timChange, static_cast<UINT>(std::max<long long>(wait, USER_TIMER_MINIMUM)), nullptr);
    } else {
        // A timer set with SetTimer repeats until stopped, so it must be ended when no change is
        // due.
        KillTimer(window_.get(), timChange);
    }
}

namespace {

// The core's shapes, filled in r.
void fillShapes(HDC dc, const RECT& r, const std::vector<tonewick::listen::Shape>& shapes)
{
    // Shapes are placed from r's corner and filled in order, a later one over an earlier. The
    // stock brush takes the DC's colour, so there is no brush to make or free.
    for (const tonewick::listen::Shape& s : shapes) {
        SetDCBrushColor(dc, colour(s.colour));
        const RECT box{r.left + s.left, r.top + s.top, r.left + s.left + s.width, r.top + s.top + s.height};
        FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    }
}

} // namespace

void frmListen::paintMeter(HDC dc, const RECT& r) const
{
    // Dividing by 96.0 keeps the fraction: 144 dpi gives a scale of 1.5, where whole numbers would
    // give 1.
    fillShapes(dc, r, tonewick::listen::meterShapes(shown_, r.right - r.left, r.bottom - r.top, dpi_ / 96.0));
    // The scale's numbers and its ends' words.
    const win32::Selection font(dc, meterFont_.get());
    // Without this each text would fill its background and cover the shapes just drawn.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour(layout::scaleColour));
    for (const tonewick::listen::MeterText& t :
         tonewick::listen::meterTexts(r.right - r.left, r.bottom - r.top, dpi_ / 96.0)) {
        RECT box{r.left + t.left, r.top + t.top, r.left + t.left + t.width, r.top + t.top + t.height};
        const UINT align = t.align == layout::Align::Left ? DT_LEFT
            : t.align == layout::Align::Right             ? DT_RIGHT
                                                          : DT_CENTER;
        DrawTextW(dc, tonewick::widen(t.text).c_str(), -1, &box, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

void frmListen::paintLevel(HDC dc, const RECT& r) const
{
    fillShapes(dc, r, tonewick::listen::levelShapes(shown_, r.right - r.left, r.bottom - r.top, dpi_ / 96.0));
}

LRESULT frmListen::meterMessage(HWND meter, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The bar's name is the level shown, made when asked (the proxies send
    // WM_GETTEXT). Set with SetWindowTextW at each change of the level
    // instead, Wine's window then read no strum (e2e_wine_listen, three
    // runs in four; the cause was not found).
    if (meter == picLevel_ && (message == WM_GETTEXT || message == WM_GETTEXTLENGTH)) {
        const std::wstring name = levelName(shown_);
        // The length leaves out the terminator, for which the caller adds room of its own.
        if (message == WM_GETTEXTLENGTH)
            return static_cast<LRESULT>(name.size());
        if (wParam == 0)
            return 0;
        // wParam counts the buffer with its terminator: room for 6 takes 5 characters and the
        // null. A size of 0 has returned above, since the subtraction would wrap round to a huge
        // number.
        const size_t length = std::min<size_t>(name.size(), wParam - 1);
        auto* out = reinterpret_cast<wchar_t*>(lParam);
        std::copy_n(name.data(), length, out);
        out[length] = L'\0';
        return static_cast<LRESULT>(length);
    }
    if (message != WM_PAINT && message != WM_PRINTCLIENT)
        return DefWindowProcW(meter, message, wParam, lParam);
    RECT r;
    GetClientRect(meter, &r);
    // Filled only for WM_PAINT, which must have its BeginPaint and EndPaint or it would be sent
    // again and again. WM_PRINTCLIENT brings a DC of the caller's in wParam.
    std::optional<win32::PaintDc> paint;
    if (message == WM_PAINT)
        paint.emplace(meter);
    const HDC dc = paint ? paint->get() : reinterpret_cast<HDC>(wParam);
    // Drawn off screen and copied at once: the needle moves many times a
    // second and must not flicker.
    const win32::MemoryDc memory(CreateCompatibleDC(dc));
    // Made to match dc and not memory: a new memory DC holds a one-pixel monochrome bitmap, and
    // one matched to it would have no colours.
    const win32::GdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(dc, r.right, r.bottom));
    if (memory && bitmap) {
        // Ends with this block, so the bitmap is out of the DC before either of them is deleted.
        const win32::Selection drawnOn(memory.get(), bitmap.get());
        if (meter == picLevel_)
            paintLevel(memory.get(), r);
        else
            paintMeter(memory.get(), r);
        BitBlt(dc, 0, 0, r.right, r.bottom, memory.get(), 0, 0, SRCCOPY);
    }
    return 0;
}

LRESULT frmListen::handle(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        // show() sets the timer anew or stops it, as the core's next step asks.
        if (wParam == timChange)
            show();
        return 0;
    case WM_COMMAND:
        if (reinterpret_cast<HWND>(lParam) == cmdClose_ && HIWORD(wParam) == BN_CLICKED)
            close();
        return 0;
    case WM_CTLCOLORSTATIC: {
        // A held reading stays, dimmed; the words below it never are.
        HDC dc = reinterpret_cast<HDC>(wParam);
        const auto control = reinterpret_cast<HWND>(lParam);
        // Must be the colour of the brush returned below: the one lies behind the letters, the
        // other fills the rest of the label.
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        const bool reading = control == lblString_ || control == lblNote_ || control == lblCents_ || control == lblHz_;
        // A strum row is none of the reading's labels, so it starts from the button text colour
        // here and keeps it when heard but out of tune.
        COLORREF text = shown_.dimmed && reading ? colour(layout::dimmedColour) : GetSysColor(COLOR_BTNTEXT);
        // A strum's string in tune, or not heard.
        for (size_t i = 0; i < lblStrumRows_.size(); ++i)
            if (control == lblStrumRows_[i])
                text = !shown_.strumRows[i].heard ? colour(layout::strumNotHeardColour)
                    : shown_.strumRows[i].inTune  ? colour(layout::strumInTuneColour)
                                                  : text;
        SetTextColor(dc, text);
        // A system brush, owned by the system, so a new one need not be kept or freed for each
        // label.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_GETDPISCALEDSIZE: {
        // wParam is the dpi to come and lParam the size to fill in. TRUE makes the system use that
        // size in place of its own linear scaling, which the frame need not follow.
        const auto dpi = static_cast<UINT>(wParam);
        *reinterpret_cast<SIZE*>(lParam) = win32::outerSizeForDpi(clientForDpi(dpi), kWindowStyle, dpi);
        return TRUE;
    }
    case WM_DPICHANGED: {
        const UINT dpi = HIWORD(wParam);
        // Only the suggested corner is used; the size is reckoned from the client area, so that
        // the scaled controls fit it exactly.
        const RECT suggested = *reinterpret_cast<const RECT*>(lParam);
        layOut(dpi);
        sizeForDpi(dpi, suggested.left, suggested.top);
        return 0;
    }
    // The default handling would destroy the window and leave the core open.
    case WM_CLOSE: close(); return 0;
    // window_ already holds the handle at the first message to arrive here, WM_NCCREATE, because
    // windowProc sets it before calling.
    default: return DefWindowProcW(window_.get(), message, wParam, lParam);
    }
}
