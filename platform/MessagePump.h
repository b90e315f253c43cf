// The calling thread's message loop (Win32: PeekMessage/TranslateMessage/
// DispatchMessage; MsgWaitForMultipleObjects). Timer ticks are messages, so a
// PeriodicTimer fires only inside these calls.
#pragma once

#include <cstdint>

#include "platform/Clock.h"

namespace platform {

class MessagePump {
public:
    virtual ~MessagePump() = default;

    // Dispatches every message that is pending now, until the queue is empty.
    // A WM_QUIT ends the loop and is left posted (quitSeen() turns true).
    virtual void processPending() = 0;
    // Blocks until a message arrives or timeoutMs passes; dispatches nothing.
    // True when a message is waiting, false on time-out. Call processPending
    // first: messages already looked at may not wake it (Win32 semantics).
    virtual bool waitForMessage(std::uint32_t timeoutMs) = 0;
    virtual bool quitSeen() const { return false; }
};

// A wait that keeps the thread's windows alive without burning a core:
// processes messages until at least ms milliseconds have passed on clock.
inline void pumpFor(MessagePump& pump, Clock& clock, std::uint32_t ms) {
    const std::uint64_t start = clock.now();
    pump.processPending();
    for (;;) {
        const std::uint64_t elapsed = clock.now() - start;
        if (elapsed >= ms) return;
        if (pump.waitForMessage(static_cast<std::uint32_t>(ms - elapsed))) pump.processPending();
    }
}

}  // namespace platform
