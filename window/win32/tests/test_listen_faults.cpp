// The Listen window's faults on a made-up clock, with a stand-in for winmm
// that delivers blocks when told: each fault's line in the window at the
// moment it is due and not before, and gone once the device gives sound
// again; the device opened again by itself; closed with the window. Runs
// under Wine through CTest, with the stand-in beside it.
#include "Check.h"
#include "ListenLayout.h"
#include "frmListen.h"

#include <windows.h>
#include <mmsystem.h>

#include <chrono>
#include <string>

namespace layout = tonewick::listen::layout;
using namespace std::chrono_literals;
using tonewick::listen::TimePoint;

namespace {

HMODULE g_standIn = nullptr;
TimePoint g_now{};

template <typename F> F* call(const char* name)
{
    return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(g_standIn, name)));
}

// A fresh stand-in device and a window listening to it, on the test's clock.
struct Listening {
    explicit Listening(UINT devices = 1, MMRESULT openResult = MMSYSERR_NOERROR)
    {
        call<void(UINT, MMRESULT)>("fakeReset")(devices, openResult);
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
    // The window's watch, as its timer calls it.
    void watch(std::chrono::milliseconds later)
    {
        g_now += later;
        SendMessageW(window.handle(), WM_TIMER, 1, 0);
        pump();
    }
    static void pump()
    {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    std::string status() const
    {
        wchar_t text[256] = {};
        GetWindowTextW(GetDlgItem(window.handle(), frmListen::kFirstControlId + 4), text, 256);
        std::string narrow;
        for (const wchar_t* c = text; *c; ++c)
            if (*c != L'&' || c[1] != L'&')
                narrow += static_cast<char>(*c);
        return narrow;
    }

    frmListen window{GetModuleHandleW(nullptr), {440, 329.63, 261.63, 392}, [] { return g_now; }, g_standIn};
};

const std::string& line(size_t trouble)
{
    return frmListen::kTroubleLines[trouble];
}
const std::string kPluck = "Pluck a string";
enum { NoLibrary, NoDevice, Refused, Silence, Gone };

// Only zeros since it opened: said at 3 s, not before; the first sound clears it.
void onlyZeros()
{
    Listening l;
    CHECK_EQ(l.status(), kPluck);
    l.blocksUntil(2980ms, 0);
    CHECK_EQ(l.status(), kPluck);
    l.block(0);
    CHECK_EQ(l.status(), line(Silence));
    l.block(3);
    CHECK_EQ(l.status(), kPluck);
    // A quiet room after that is only quiet.
    l.blocksUntil(9000ms, 0);
    CHECK_EQ(l.status(), kPluck);
}

// A device that goes quiet for a second went away; it is opened again by
// itself, and the line goes with the first block from it.
void goesQuietAndComesBack()
{
    Listening l;
    const int openings = call<int()>("fakeOpenings")();
    l.block(3);
    l.watch(980ms);
    CHECK_EQ(l.status(), kPluck);
    CHECK(call<bool()>("fakeOpen")());
    l.watch(20ms);
    CHECK_EQ(l.status(), line(Gone));
    CHECK(!call<bool()>("fakeOpen")());
    l.watch(500ms);
    CHECK(call<bool()>("fakeOpen")());
    CHECK_EQ(call<int()>("fakeOpenings")(), openings + 1);
    CHECK_EQ(l.status(), line(Gone));
    CHECK(l.block(3));
    CHECK_EQ(l.status(), kPluck);
}

// A device that takes no block back went away too.
void takesNoBlockBack()
{
    Listening l;
    call<void()>("fakeRefuseBlocks")();
    l.block(3);
    CHECK_EQ(l.status(), line(Gone));
    CHECK(!call<bool()>("fakeOpen")());
}

// No device: said, tried again, and listening once one is there.
void noDeviceThenOne()
{
    Listening l(0);
    CHECK_EQ(l.status(), line(NoDevice));
    l.watch(500ms);
    CHECK(!call<bool()>("fakeOpen")());
    call<void(UINT, MMRESULT)>("fakeReset")(1, MMSYSERR_NOERROR);
    l.watch(500ms);
    CHECK(call<bool()>("fakeOpen")());
    CHECK(l.block(3));
    CHECK_EQ(l.status(), kPluck);
}

// Windows refusing the microphone to desktop programs.
void refused()
{
    Listening l(1, MMSYSERR_ALLOCATED);
    CHECK_EQ(l.status(), line(Refused));
    CHECK(l.status().find("Settings > Privacy & security > Microphone") != std::string::npos);
}

// While our tone plays the window says so; closed, the device is closed.
void playingAndClosed()
{
    Listening l;
    l.block(3);
    l.window.playing(0);
    CHECK_EQ(l.status(), std::string("Playing 1st - A"));
    l.window.played();
    CHECK_EQ(l.status(), std::string("Playing 1st - A")); // the echo's time
    l.blocksUntil(400ms, 3);
    CHECK_EQ(l.status(), kPluck);
    l.window.close();
    CHECK(!call<bool()>("fakeOpen")());
    CHECK(l.window.handle() == nullptr);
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
        {"goesQuietAndComesBack", goesQuietAndComesBack},
        {"takesNoBlockBack", takesNoBlockBack},
        {"noDeviceThenOne", noDeviceThenOne},
        {"refused", refused},
        {"playingAndClosed", playingAndClosed},
    });
}
