// The Listen window's faults on a made-up clock, with a stand-in for winmm
// that delivers blocks when told: each fault's line in the window at the
// moment it is due and not before, each refusal of waveInOpen as what it is,
// and gone once the device gives sound again; the device opened again by
// itself; recording stopped for our tone and started after it; a stereo
// device's frames; closed with the window. When each fault is due and how
// it is told is the listening core's, tested there (listen/tests); this is
// waveIn's side of it, and the window's. Runs under Wine through CTest, with
// the stand-in beside it.
#include "Check.h"
#include "Faults.h"
#include "ListenLayout.h"
#include "WaveInCapture.h"
#include "frmListen.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace layout = tonewick::listen::layout;
using namespace std::chrono_literals;
using tonewick::listen::Fault;
using tonewick::listen::TimePoint;

namespace {

HMODULE g_standIn = nullptr;
TimePoint g_now{};

template <typename F> F* call(const char* name)
{
    return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(g_standIn, name)));
}

void pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

// A fresh stand-in device and a window listening to it, on the test's clock.
// A control of the Listen window, by its place in the layout's list.
HWND idOf(HWND window, const tonewick::layout::Control& c)
{
    const auto at = std::find(tonewick::listen::layout::controls.begin(), tonewick::listen::layout::controls.end(), &c);
    return GetDlgItem(window,
                      frmListen::kFirstControlId + static_cast<int>(at - tonewick::listen::layout::controls.begin()));
}

struct Listening {
    explicit Listening(UINT devices = 1, MMRESULT openResult = MMSYSERR_NOERROR, void (*before)() = nullptr)
    {
        call<void(UINT, MMRESULT)>("fakeReset")(devices, openResult);
        if (before)
            before();
        g_now = TimePoint{} + 1000s;
        window.open(nullptr);
    }
    // A block of 20 ms of samples `value`, and the clock on by as much.
    bool block(short value)
    {
        g_now += 20ms;
        const bool delivered = call<bool(short)>("fakeDeliver")(value);
        pump();
        return delivered;
    }
    // Blocks of `value` until the clock reaches `until` from the opening.
    void blocksUntil(std::chrono::milliseconds until, short value)
    {
        while (g_now < TimePoint{} + 1000s + until)
            block(value);
    }
    // The device's timer, as it fires.
    void tick(std::chrono::milliseconds later)
    {
        g_now += later;
        device->tick();
        pump();
    }
    // The window's wake-up for the display's next change, as its timer
    // fires.
    void wake()
    {
        SendMessageW(window.handle(), WM_TIMER, 2, 0);
        pump();
    }
    std::string status() const
    {
        wchar_t text[256] = {};
        GetWindowTextW(idOf(window.handle(), tonewick::listen::layout::lblStatus), text, 256);
        std::string narrow;
        for (const wchar_t* c = text; *c; ++c)
            if (*c != L'&' || c[1] != L'&')
                narrow += static_cast<char>(*c);
        return narrow;
    }

    std::vector<std::string> said;
    tonewick::WaveInCapture* device = nullptr;
    frmListen window{GetModuleHandleW(nullptr),
                     {[] { return tonewick::listen::Targets{440, 329.63, 261.63, 392}; },
                      [this] {
                          auto d = std::make_unique<tonewick::WaveInCapture>(g_standIn, [] { return g_now; });
                          device = d.get();
                          return d;
                      },
                      {},
                      [this](const std::string& line) { said.push_back(line); },
                      {},
                      [] { return g_now; }}};
};

std::string line(Fault kind)
{
    return tonewick::listen::faultLine(kind);
}
const std::string kPluck = "Pluck a string";
bool deviceOpen()
{
    return call<bool()>("fakeOpen")();
}

// Only zeros since it opened: said at 3 s, not before; the first sound clears it.
void onlyZeros()
{
    Listening l;
    CHECK_EQ(l.status(), kPluck);
    l.blocksUntil(2980ms, 0);
    CHECK_EQ(l.status(), kPluck);
    l.block(0);
    CHECK_EQ(l.status(), line(Fault::Silence));
    l.block(3);
    CHECK_EQ(l.status(), kPluck);
    // A quiet room after that is only quiet.
    l.blocksUntil(9000ms, 0);
    CHECK_EQ(l.status(), kPluck);
    CHECK_EQ(l.said.size(), std::size_t(1));
}

// A device that sends nothing for two seconds has stalled; it is opened
// again a second later by itself, and the line goes with the first block.
void stallsAndComesBack()
{
    Listening l;
    const int openings = call<int()>("fakeOpenings")();
    l.block(3);
    l.tick(1980ms);
    CHECK_EQ(l.status(), kPluck);
    CHECK(deviceOpen());
    l.tick(20ms);
    CHECK_EQ(l.status(), line(Fault::Stalled));
    CHECK(!deviceOpen());
    l.tick(500ms);
    CHECK(!deviceOpen());
    l.tick(500ms);
    CHECK(deviceOpen());
    CHECK_EQ(call<int()>("fakeOpenings")(), openings + 1);
    CHECK_EQ(l.status(), line(Fault::Stalled));
    CHECK(l.block(3));
    CHECK_EQ(l.status(), kPluck);
}

// A device that takes no block back went away; "only silence" showing
// hides it not, in the window nor on stderr.
void takesNoBlockBack()
{
    Listening l;
    l.blocksUntil(3000ms, 0);
    CHECK_EQ(l.status(), line(Fault::Silence));
    call<void()>("fakeRefuseBlocks")();
    l.block(0);
    CHECK_EQ(l.status(), line(Fault::Gone));
    CHECK(!deviceOpen());
    CHECK_EQ(l.said.size(), std::size_t(2));
    CHECK_EQ(l.said.back(), line(Fault::Gone) + " (the device took no block back)");
}

// No device: said, tried again each second, and listening once one is there.
void noDeviceThenOne()
{
    Listening l(0);
    CHECK_EQ(l.status(), line(Fault::NoDevice));
    l.tick(1000ms);
    CHECK(!deviceOpen());
    call<void(UINT, MMRESULT)>("fakeReset")(1, MMSYSERR_NOERROR);
    l.tick(1000ms);
    CHECK(deviceOpen());
    CHECK(l.block(3));
    CHECK_EQ(l.status(), kPluck);
    CHECK_EQ(l.said.size(), std::size_t(1));
}

// Each refusal as what it is: no device, another program holding it, or the
// system's own words; never a privacy setting it is not.
void eachRefusalAsWhatItIs()
{
    struct Case {
        const char* name;
        MMRESULT result;
        std::string shown;
    };
    const Case cases[] = {
        {"bad device", MMSYSERR_BADDEVICEID, line(Fault::NoDevice)},
        {"no driver", MMSYSERR_NODRIVER, line(Fault::NoDevice)},
        {"in use", MMSYSERR_ALLOCATED, line(Fault::InUse)},
        {"no memory", MMSYSERR_NOMEM, line(Fault::CannotOpen)},
    };
    for (const Case& c : cases) {
        tonewick::testing::Row row(c.name);
        Listening l(1, c.result);
        CHECK_EQ(l.status(), c.shown);
        CHECK(!deviceOpen());
    }
    Listening buffers(1, MMSYSERR_NOERROR, [] { call<void(MMRESULT, MMRESULT)>("fakeRefuse")(MMSYSERR_NOMEM, 0); });
    CHECK_EQ(buffers.status(), line(Fault::WontStart));
    Listening start(1, MMSYSERR_NOERROR, [] { call<void(MMRESULT, MMRESULT)>("fakeRefuse")(0, MMSYSERR_ERROR); });
    CHECK_EQ(start.status(), line(Fault::WontStart));
}

// What the device hands on, for a stereo-only one: each frame once, its
// channels mixed.
void aStereoDevice()
{
    struct Heard : tonewick::listen::CaptureEvents {
        unsigned rate = 0;
        std::vector<std::vector<float>> blocks;
        bool opened(unsigned r) override
        {
            rate = r;
            return true;
        }
        Next block(std::span<const float> s, TimePoint) override
        {
            if (!s.empty())
                blocks.emplace_back(s.begin(), s.end());
            return Next::Gather;
        }
        void failed(Fault, const std::string&) override {}
    } heard;
    call<void(UINT, MMRESULT)>("fakeReset")(1, MMSYSERR_NOERROR);
    call<void()>("fakeStereoOnly")();
    tonewick::WaveInCapture capture(g_standIn, [] { return g_now; });
    Fault kind{};
    std::string words;
    CHECK(capture.start(heard, &kind, &words));
    CHECK_EQ(heard.rate, 48000u);
    CHECK(call<bool(short, short)>("fakeDeliverFrames")(3000, 1000));
    pump();
    CHECK_EQ(heard.blocks.size(), std::size_t(1));
    if (!heard.blocks.empty()) {
        CHECK_EQ(heard.blocks[0].size(), std::size_t(960));
        for (float s : heard.blocks[0])
            CHECK(s == 2000.0f / 32768.0f);
    }
    capture.stop();
    CHECK(!deviceOpen());
}

// While our tone plays the window says so and the device records not; it
// records again after; closed, the device is closed.
void playingAndClosed()
{
    Listening l;
    l.block(3);
    CHECK(call<bool()>("fakeRunning")());
    l.window.playing(0);
    CHECK_EQ(l.status(), std::string("Playing 1st - A"));
    CHECK(!call<bool()>("fakeRunning")());
    l.window.played();
    CHECK(call<bool()>("fakeRunning")());
    CHECK_EQ(l.status(), std::string("Playing 1st - A")); // the echo's time
    l.blocksUntil(400ms, 3);
    l.wake();
    CHECK_EQ(l.status(), kPluck);
    l.window.close();
    CHECK(!deviceOpen());
    CHECK(l.window.handle() == nullptr);
}

// A screen reader is told through the meter: its name, and the event that
// says it changed; only when the core says to tell.
int g_nameChanges = 0;
HWND g_meter = nullptr;
void CALLBACK nameChanged(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD)
{
    if (window == g_meter && object == OBJID_CLIENT)
        ++g_nameChanges;
}
void aScreenReaderIsTold()
{
    Listening l;
    g_meter = idOf(l.window.handle(), tonewick::listen::layout::picMeter);
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, nameChanged,
                                         GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    CHECK(hook != nullptr);
    g_nameChanges = 0;
    l.blocksUntil(3000ms, 0);
    pump();
    CHECK_EQ(g_nameChanges, 1);
    wchar_t name[256] = {};
    GetWindowTextW(g_meter, name, 256);
    CHECK(std::wstring(name).find(L"Only silence") == 0);
    // A steady note, fifty readings shown: told once, not at each.
    g_nameChanges = 0;
    for (int i = 0; i < 50; ++i) {
        g_now += 20ms;
        call<bool(double)>("fakeDeliverTone")(440.0);
        pump();
    }
    pump();
    CHECK_EQ(l.status(), std::string("In tune"));
    CHECK_EQ(g_nameChanges, 1);
    GetWindowTextW(g_meter, name, 256);
    CHECK(std::wstring(name) == L"1st - A, Note A4, 0.0 cents, In tune");
    // Sharp of its tone: the way to turn is said, at once.
    g_nameChanges = 0;
    for (int i = 0; i < 50; ++i) {
        g_now += 20ms;
        call<bool(double)>("fakeDeliverTone")(452.0);
        pump();
    }
    GetWindowTextW(g_meter, name, 256);
    const std::wstring sharp(name);
    CHECK(sharp.rfind(L"1st - A, Note A4, +", 0) == 0);
    CHECK(sharp.size() > 11 && sharp.substr(sharp.size() - 11) == L", Tune down");
    CHECK_EQ(l.status(), std::string("Tune down"));
    // The note stops: the held reading says so, to the screen reader and on
    // the state's line.
    for (int i = 0; i < 40; ++i) {
        g_now += 20ms;
        call<bool(double)>("fakeDeliverTone")(0.0);
        pump();
    }
    GetWindowTextW(g_meter, name, 256);
    const std::wstring held(name);
    CHECK(held.size() > 12 && held.substr(held.size() - 12) == L", last heard");
    CHECK_EQ(l.status(), std::string("Tune down, last heard"));
    UnhookWinEvent(hook);
}

} // namespace

int wmain()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring standIn(path, length);
    standIn = standIn.substr(0, standIn.find_last_of(L"\\/") + 1) + L"fake_winmm.dll";
    g_standIn = LoadLibraryExW(standIn.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!g_standIn) {
        std::printf("FAIL cannot load the stand-in for winmm\n");
        return 1;
    }
    return tonewick::testing::run({
        {"onlyZeros", onlyZeros},
        {"stallsAndComesBack", stallsAndComesBack},
        {"takesNoBlockBack", takesNoBlockBack},
        {"noDeviceThenOne", noDeviceThenOne},
        {"eachRefusalAsWhatItIs", eachRefusalAsWhatItIs},
        {"aStereoDevice", aStereoDevice},
        {"playingAndClosed", playingAndClosed},
        {"aScreenReaderIsTold", aScreenReaderIsTold},
    });
}
