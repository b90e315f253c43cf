// SetTimer timers on a message-only window, driven by the message pump.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32MessagePump.h"
#include "platform/win32/Win32PeriodicTimer.h"
#include "platform/win32/Win32System.h"

using platform::Win32Clock;
using platform::Win32MessagePump;
using platform::Win32PeriodicTimer;

namespace {
// Pumps (waiting without burning a core) until done() or ms pass.
template <class Done>
bool pumpUntil(Win32MessagePump& pump, Done done, ULONGLONG ms) {
    // The condition is tested before the clock, so one met during the last pass still counts as
    // success after the limit. A single wait lasts at most 50 ms, which keeps the time-out check
    // from being put off for long.
    const ULONGLONG start = GetTickCount64();
    while (!done()) {
        if (GetTickCount64() - start > ms) return false;
        pump.processPending();
        // A callback run by processPending may just have met the condition; without this second
        // test the loop could sleep another 50 ms for nothing.
        if (!done()) pump.waitForMessage(50);
    }
    return true;
}
}  // namespace

TEST(Win32Clock, IsMonotonicAndSleeps) {
    Win32Clock clock;
    const std::uint64_t a = clock.now();
    clock.sleep(50);
    const std::uint64_t b = clock.now();
    // Slightly under the 50 ms asked for, to allow for the clock's granularity.
    EXPECT_GE(b - a, 45u);
    EXPECT_LT(b - a, 2000u);
}

TEST(Win32Timer, RestartFromItsOwnCallbackUnderThePump) {
    Win32MessagePump pump;
    Win32PeriodicTimer timer;
    std::vector<ULONGLONG> ticks;
    int n = 0;
    // Ticks 1 to 3 come at 100 ms and ticks 4 to 6 at 30 ms. The sixth installs another callback,
    // which pushes 0 as the seventh entry and stops the timer for good.
    ASSERT_TRUE(timer.start(100, [&] {
        ticks.push_back(GetTickCount64());
        timer.stop();  // as rivona's poll does: disable first, enable at the end
        ++n;
        // Starting without a callback keeps the current one and sets only the interval.
        if (n < 3) timer.start(100);
        else if (n == 3) timer.start(30);  // another interval
        else if (n < 6) timer.start(30);
        else if (n == 6) timer.start(40, [&] { ticks.push_back(0); timer.stop(); });  // another callback
    }));
    EXPECT_TRUE(timer.isRunning());
    EXPECT_NE(timer.window(), nullptr);
    // The callback stops the timer briefly on every tick, but pumpUntil looks only between passes,
    // when it has been restarted, so only the final stop ends the wait.
    ASSERT_TRUE(pumpUntil(pump, [&] { return !timer.isRunning(); }, 5000)) << ticks.size() << " ticks";
    ASSERT_EQ(ticks.size(), 7u);
    EXPECT_EQ(ticks.back(), 0u);
    for (int i = 1; i < 3; ++i) EXPECT_GE(ticks[i] - ticks[i - 1], 70u) << i;
    // The limit of 90 lies below the old 100 ms interval, so it shows that 30 ms took effect.
    // Entry 6 is left out: it is 0, and the unsigned difference would wrap.
    for (int i = 3; i < 6; ++i) EXPECT_LT(ticks[i] - ticks[i - 1], 90u) << i;
    EXPECT_FALSE(timer.isRunning());
}

TEST(Win32Timer, TicksOnlyWhileTheThreadProcessesMessages) {
    Win32MessagePump pump;
    Win32PeriodicTimer timer;
    int ticks = 0;
    timer.start(20, [&] { ++ticks; });
    Sleep(150);  // a plain sleep dispatches nothing
    EXPECT_EQ(ticks, 0);
    pump.processPending();
    EXPECT_EQ(ticks, 1);  // due ticks coalesce into one WM_TIMER
    timer.stop();
    // Three periods pass, long enough for a timer still running to become due.
    Sleep(60);
    pump.processPending();
    EXPECT_EQ(ticks, 1);  // nothing after stop
}

TEST(Win32Timer, StopOrDestroyInsideTheCallback) {
    Win32MessagePump pump;
    auto timer = std::make_unique<Win32PeriodicTimer>();
    int ticks = 0;
    timer->start(20, [&] {
        // The reset destroys the timer while its callback is running, so the lambda touches
        // nothing after it.
        if (++ticks == 2) timer.reset();  // the timer dies in its own callback
    });
    EXPECT_TRUE(pumpUntil(pump, [&] { return !timer; }, 3000));
    Win32Clock clock;
    platform::pumpFor(pump, clock, 100);  // no tick of the dead timer arrives
    EXPECT_EQ(ticks, 2);
}

TEST(Win32Pump, WaitForMessageReturnsOnTimeOutOrOnAMessage) {
    Win32MessagePump pump;
    // Clears messages already queued on this thread, which could end the wait below early.
    pump.processPending();
    ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(pump.waitForMessage(200));
    const ULONGLONG took = GetTickCount64() - start;
    EXPECT_GE(took, 150u);
    EXPECT_LT(took, 2000u);

    // A thread message has no window, so the wait must notice it in the queue of the thread
    // itself.
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP + 7, 0, 0));
    start = GetTickCount64();
    EXPECT_TRUE(pump.waitForMessage(2000));
    EXPECT_LT(GetTickCount64() - start, 500u);
    pump.processPending();  // removes it
    EXPECT_FALSE(pump.waitForMessage(50));
}

TEST(Win32Pump, PumpForKeepsTimersRunningWithoutBurningACore) {
    platform::Win32System sys;
    auto timer = sys.createTimer();
    int ticks = 0;
    timer->start(50, [&] { ++ticks; });
    const ULONGLONG start = GetTickCount64();
    FILETIME c, e, k0, u0, k1, u1;
    GetProcessTimes(GetCurrentProcess(), &c, &e, &k0, &u0);
    platform::pumpFor(sys.pump(), sys.clock(), 500);
    GetProcessTimes(GetCurrentProcess(), &c, &e, &k1, &u1);
    EXPECT_GE(GetTickCount64() - start, 500u);
    // About ten ticks fit into 500 ms; half of them is enough on a loaded machine.
    EXPECT_GE(ticks, 5);
    auto ticks100ns = [](const FILETIME& f) { return (ULONGLONG(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    // FILETIME counts units of 100 ns, so 10000 make one millisecond. User and kernel time are
    // added, since a busy loop may spend either.
    const ULONGLONG cpuMs = (ticks100ns(u1) - ticks100ns(u0) + ticks100ns(k1) - ticks100ns(k0)) / 10000;
    EXPECT_LT(cpuMs, 400u) << "the wait used " << cpuMs << " ms of CPU";
}

TEST(Win32Pump, QuitIsLeftPostedForTheHost) {
    Win32MessagePump pump;
    PostQuitMessage(3);
    pump.processPending();
    // The pump notes the quit message but must leave it queued, or the host's own loop would never
    // end.
    EXPECT_TRUE(pump.quitSeen());
    MSG msg;
    // Taking the message out also keeps it from reaching later tests on this thread.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
}
