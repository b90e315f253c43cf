// Virtual clock, message pump and message-driven timers.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/virtual/VirtualClock.h"
#include "platform/virtual/VirtualMessagePump.h"

using platform::PeriodicTimer;
using platform::VirtualClock;
using platform::VirtualMessagePump;

// Checks virtual time: a clock that moves by request, a message pump on top of it, and periodic
// timers that fire through the pump. Sleeping or waiting jumps the clock to the next event or to
// the end of the wait, so no real time has to pass. A due tick stays pending until
// processPending() dispatches it; waitForMessage() moves the clock and reports whether something
// is pending. now() counts milliseconds and nowUs() microseconds, and the tests compare exact
// values of both.
TEST(VirtualClock, SleepAdvancesAtOnceAndRunsEventsInOrder) {
    VirtualClock clock(1000);
    EXPECT_EQ(clock.now(), 1000u);
    std::vector<int> order;
    std::vector<std::uint64_t> times;
    clock.scheduleIn(30, [&] { order.push_back(3); times.push_back(clock.nowUs()); });
    clock.scheduleIn(10, [&] { order.push_back(1); times.push_back(clock.nowUs()); });
    clock.scheduleIn(10, [&] { order.push_back(2); times.push_back(clock.nowUs()); });
    const auto id = clock.scheduleIn(20, [&] { order.push_back(99); });
    EXPECT_TRUE(clock.cancel(id));
    // The id is spent after the first cancel, so the second reports false, and the event due at
    // 1020 must not push its 99.
    EXPECT_FALSE(clock.cancel(id));
    // 1000 + 25 = 1025 passes both events at 1010, which run in the order they were scheduled, and
    // stops short of the one at 1030.
    clock.sleep(25);
    EXPECT_EQ(clock.now(), 1025u);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // Inside an event the clock shows the event's own time, not the end of the sleep.
    EXPECT_EQ(times, (std::vector<std::uint64_t>{1010000, 1010000}));
    clock.sleep(100);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(times.back(), 1030000u);
    EXPECT_EQ(clock.sleepCalls(), 2u);
    EXPECT_EQ(clock.sleptMs(), 125u);
}

TEST(VirtualClock, AdvanceUntilStopsAtTheEventThatSatisfies) {
    VirtualClock clock;
    bool flag = false;
    clock.scheduleInUs(1500, [&] { flag = true; });
    EXPECT_TRUE(clock.advanceUntilUs(10000, [&] { return flag; }));
    EXPECT_EQ(clock.nowUs(), 1500u);
    // The limit is a point in time, not a span: called at 1500 with 4000, the clock ends at 4000
    // and not at 5500.
    EXPECT_FALSE(clock.advanceUntilUs(4000, [] { return false; }));
    EXPECT_EQ(clock.nowUs(), 4000u);
}

TEST(VirtualTimer, TicksOnlyInsideThePumpAtItsInterval) {
    VirtualClock clock;
    VirtualMessagePump pump(clock);
    auto timer = pump.createTimer();
    std::vector<std::uint64_t> ticks;
    ASSERT_TRUE(timer->start(100, [&] { ticks.push_back(clock.now()); }));
    EXPECT_TRUE(timer->isRunning());
    EXPECT_EQ(timer->interval(), 100u);
    clock.sleep(250);  // a plain sleep dispatches nothing
    EXPECT_TRUE(ticks.empty());
    pump.processPending();  // the due tick comes once (missed ticks coalesce)
    EXPECT_EQ(ticks, (std::vector<std::uint64_t>{250}));
    // The wait that follows the tick at 500 jumps to 600 and ends the loop, so the tick due at 600
    // is not dispatched and must not be in the list.
    while (clock.now() < 520) {
        pump.processPending();
        pump.waitForMessage(1000);
    }
    // Later ticks stay on the original grid: 300, 400, 500.
    EXPECT_EQ(ticks, (std::vector<std::uint64_t>{250, 300, 400, 500}));
}

TEST(VirtualTimer, RestartFromInsideTheCallbackWithAnotherInterval) {
    VirtualClock clock;
    VirtualMessagePump pump(clock);
    auto timer = pump.createTimer();
    std::vector<std::uint64_t> ticks;
    int n = 0;
    // Each restart counts from the tick that makes it: 50, 50 + 50 = 100, 100 + 200 = 300, 300 +
    // 50 = 350, then 350 + 30 = 380 with the new callback, whose added 1000000 tells its tick from
    // the old ones.
    timer->start(50, [&] {
        ticks.push_back(clock.now());
        ++n;
        timer->stop();  // as rivona's poll: disable first, re-enable at the end
        if (n == 2) {
            timer->start(200);  // keeps the callback
        } else if (n == 4) {
            // a new callback from inside the old one
            timer->start(30, [&] { ticks.push_back(clock.now() + 1000000); timer->stop(); });
        } else {
            timer->start(50);
        }
    });
    // The bound on the clock ends the loop even if a restart goes wrong and the timer keeps
    // running.
    while (timer->isRunning() && clock.now() < 10000) {
        pump.processPending();
        pump.waitForMessage(1000);
    }
    EXPECT_EQ(ticks, (std::vector<std::uint64_t>{50, 100, 300, 350, 1000380}));
    EXPECT_FALSE(timer->isRunning());
}

TEST(VirtualTimer, StopInsideCallbackEndsTicksAndDestroyInsideCallbackIsSafe) {
    VirtualClock clock;
    VirtualMessagePump pump(clock);
    auto timer = pump.createTimer();
    int ticks = 0;
    timer->start(10, [&] {
        if (++ticks == 3) timer->stop();
    });
    // Far more rounds than three ticks need, so a timer that went on after stop() would push the
    // count past 3.
    for (int i = 0; i < 100; ++i) {
        pump.processPending();
        pump.waitForMessage(100);
    }
    EXPECT_EQ(ticks, 3);

    std::unique_ptr<PeriodicTimer> doomed = pump.createTimer();
    int fired = 0;
    doomed->start(10, [&] {
        ++fired;
        doomed.reset();  // the timer object dies inside its own callback
    });
    // The first round delivers the tick that destroys the timer; the second gives a leftover tick
    // the chance to show itself.
    pump.waitForMessage(100);
    pump.processPending();
    pump.waitForMessage(100);
    pump.processPending();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(doomed, nullptr);
}

TEST(VirtualTimer, StopDropsADueTickAndIntervalsBelowTenAreRaised) {
    VirtualClock clock;
    VirtualMessagePump pump(clock);
    auto timer = pump.createTimer();
    int ticks = 0;
    timer->start(1, [&] { ++ticks; });
    // An interval of 1 ms would have made a tick due long before 9 ms; raised to 10 it is not due
    // yet.
    clock.sleep(9);
    pump.processPending();
    EXPECT_EQ(ticks, 0);
    clock.sleep(1);
    // The tick is due but not yet dispatched here, so stop() has to withdraw it as well as prevent
    // later ones.
    timer->stop();
    pump.processPending();
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(pump.runningTimers(), 0u);
}

TEST(VirtualPump, WaitForMessageTimesOutOrJumpsToTheNextTick) {
    VirtualClock clock;
    VirtualMessagePump pump(clock);
    EXPECT_FALSE(pump.waitForMessage(250));
    EXPECT_EQ(clock.now(), 250u);

    auto timer = pump.createTimer();
    timer->start(400, [] {});
    EXPECT_TRUE(pump.waitForMessage(1000));
    EXPECT_EQ(clock.now(), 650u);
    EXPECT_TRUE(pump.waitForMessage(1000));  // still pending: not dispatched
    EXPECT_EQ(clock.now(), 650u);
    pump.processPending();
    // Dispatching the tick took no virtual time, and the next one is due at 1050, so this wait
    // runs out at 650 + 100 = 750.
    EXPECT_FALSE(pump.waitForMessage(100));
    EXPECT_EQ(clock.now(), 750u);
}

TEST(VirtualPump, PostedMessagesGoBeforeTicks) {
    VirtualClock clock;
    VirtualMessagePump pump(clock);
    std::vector<std::string> seen;
    auto timer = pump.createTimer();
    timer->start(10, [&] { seen.push_back("tick"); timer->stop(); });
    pump.post([&] { seen.push_back("late"); }, 10);
    pump.post([&] { seen.push_back("now"); });
    EXPECT_TRUE(pump.waitForMessage(0));
    pump.processPending();
    EXPECT_EQ(seen, (std::vector<std::string>{"now"}));
    // At 10 ms the delayed message and the tick are due together; the message goes first although
    // the timer was started before it was posted.
    EXPECT_TRUE(pump.waitForMessage(100));
    EXPECT_EQ(clock.now(), 10u);
    pump.processPending();
    EXPECT_EQ(seen, (std::vector<std::string>{"now", "late", "tick"}));
}

TEST(VirtualPump, IdleProcessPendingAdvancesAQuantumButNotPastATick) {
    VirtualClock clock;
    VirtualMessagePump pump(clock);
    pump.processPending();
    EXPECT_EQ(clock.nowUs(), 1000u);
    auto timer = pump.createTimer();
    // Zero stands for "no tick yet" in the loop below, which works because the tick cannot come at
    // time 0.
    std::uint64_t tickAt = 0;
    clock.advanceByUs(500);  // 1.5 ms
    // Due at 1500 + 10000 = 11500 µs, counted from the current microsecond and not from a whole
    // millisecond.
    timer->start(10, [&] { tickAt = clock.nowUs(); timer->stop(); });
    while (!tickAt) pump.processPending();
    EXPECT_EQ(tickAt, 11500u);  // exactly on time, not on the quantum grid
}

TEST(VirtualPump, A240SecondWaitDrivenByA400msTimerIsInstantAndDeterministic) {
    auto run = [](bool busy) {
        VirtualClock clock;
        VirtualMessagePump pump(clock);
        auto timer = pump.createTimer();
        int polls = 0;
        bool waiting = true;
        const std::uint64_t start = clock.now();
        timer->start(400, [&] {
            timer->stop();
            ++polls;
            if (clock.now() - start >= 240000) waiting = false;  // the register finally answers
            else timer->start(400);
        });
        while (waiting) {
            pump.processPending();
            // The flag is tested again because the last tick may have cleared it just now; with
            // the timer stopped, one more wait would time out and add 1000 ms to the result.
            if (!busy && waiting) pump.waitForMessage(1000);
        }
        return std::make_pair(polls, clock.now());
    };
    const auto t0 = std::chrono::steady_clock::now();
    const auto relaxed = run(false);
    const auto busy = run(true);  // rivona's loop: bare processPending() calls
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    // 240000 / 400 = 600 polls: restarting inside the callback loses no time, so the ticks stay at
    // exact multiples of 400.
    EXPECT_EQ(relaxed.first, 600);
    EXPECT_EQ(relaxed.second, 240000u);
    EXPECT_EQ(busy, relaxed);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), 500);
}

TEST(VirtualPump, PumpForWaitsTheGivenTimeWhileTicksRun) {
    VirtualClock clock;
    VirtualMessagePump pump(clock);
    auto timer = pump.createTimer();
    int ticks = 0;
    timer->start(100, [&] { ++ticks; });
    platform::pumpFor(pump, clock, 450);  // kassin's PumpWait
    EXPECT_EQ(clock.now(), 450u);
    EXPECT_EQ(ticks, 4);
    // The wait goes through the pump and not through clock.sleep(), which would dispatch no ticks.
    EXPECT_EQ(clock.sleepCalls(), 0u);
}

TEST(VirtualPump, NestedPumpInsideACallbackDeliversOtherWork) {
    VirtualClock clock;
    VirtualMessagePump pump(clock);
    auto outer = pump.createTimer();
    auto inner = pump.createTimer();
    int innerTicks = 0;
    inner->start(20, [&] { ++innerTicks; });
    outer->start(50, [&] {
        // Without this stop the outer timer would fall due again during its own nested wait.
        outer->stop();
        platform::pumpFor(pump, clock, 100);  // a wait that keeps the thread alive
    });
    platform::pumpFor(pump, clock, 200);
    EXPECT_EQ(clock.now(), 200u);
    // Ticks at 20 and 40 come before the nested wait, 60 to 140 inside it, and 160, 180 and 200
    // after it. The nested 100 ms count towards the outer 200, and the tick due right at the end
    // is still delivered.
    EXPECT_EQ(innerTicks, 10);
}

TEST(VirtualPump, QuitIsSeenAndHidesTicks) {
    VirtualClock clock;
    VirtualMessagePump pump(clock);
    auto timer = pump.createTimer();
    int ticks = 0;
    timer->start(10, [&] { ++ticks; });
    pump.postQuit();
    EXPECT_TRUE(pump.waitForMessage(100));
    // The tick falls due at 10 ms, so only the pending quit keeps processPending() from running
    // it.
    clock.sleep(50);
    pump.processPending();
    EXPECT_TRUE(pump.quitSeen());
    EXPECT_EQ(ticks, 0);
}
