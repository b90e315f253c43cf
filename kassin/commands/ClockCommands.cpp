#include "kassin/commands/ClockCommands.h"

#include "kassin/commands/ExecuteCodes.h"
#include "kassin/commands/RegisterMemoryMap.h"
#include "kassin/commands/RequestExchange.h"
#include "kassin/commands/ResultCodes.h"
#include "kassin/commands/ShiftExpired.h"
#include "kassin/link/Bcd.h"

namespace kassin {
namespace {

int ReadClock(RegisterLink& link, std::uint8_t command, int& a, int& b, int& c) {
    std::uint8_t bytes[3];
    if (!ReadClockBytes(link, command, bytes)) return kNoLink;
    // BCD 0x23 becomes 23. The outputs keep their old values when the read fails.
    a = BcdToByte(bytes[0]);
    b = BcdToByte(bytes[1]);
    c = BcdToByte(bytes[2]);
    return kOk;
}

// The clock set twice is the same clock: the block may go again.
int ExecuteClock(RegisterLink& link, std::uint8_t code, const ExecuteData& data) {
    const RequestSent sent = SendRequest(link, code, data, true);
    if (!sent.acknowledged) return RequestOutcome(link, code, sent, RegisterAnswer::Missing());
    link.Pause(300);
    return RequestOutcome(link, code, sent, ReadResultAnswer(link, true));
}

}  // namespace

int GetTime(RegisterLink& link, int& Hour, int& Minute, int& Second) {
    return ReadClock(link, memory::kTimeCommand, Hour, Minute, Second);
}

int GetDate(RegisterLink& link, int& Day, int& Month, int& Year) {
    return ReadClock(link, memory::kDateCommand, Day, Month, Year);
}

int SetTime(RegisterLink& link, int Hour, int Minute, int /*Second*/) {
    ExecuteData data{};
    // The time takes bytes 4 and 5, the date bytes 3 to 5; the others stay zero.
    data[4] = ByteToBcd(Hour);
    data[5] = ByteToBcd(Minute);
    return ExecuteClock(link, execute::kSetTime, data);
}

int SetDate(RegisterLink& link, int Day, int Month, int Year) {
    ExecuteData data{};
    data[3] = ByteToBcd(Day);
    data[4] = ByteToBcd(Month);
    data[5] = ByteToBcd(Year);
    return ExecuteClock(link, execute::kSetDate, data);
}

}  // namespace kassin
