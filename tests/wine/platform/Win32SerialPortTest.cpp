// The Win32 serial adapter against zv-echo-device on a pty (COM port named by
// ZV_ECHO_PORT), and against one whose program ends and starts again behind
// the same COM port (ZV_PLUGGABLE_PORT, the turns taken through files in
// ZV_PLUGGABLE_DIR).
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "platform/win32/Win32SerialErrors.h"
#include "platform/win32/Win32SerialPort.h"
#include "WineTestSupport.h"

using platform::Win32SerialPort;
using Bytes = std::vector<std::uint8_t>;

TEST(Win32SerialPort, DeviceNameIsTheWin32NamespaceName) {
    EXPECT_EQ(Win32SerialPort::deviceName(3), L"\\\\.\\COM3");
    EXPECT_EQ(Win32SerialPort::deviceName(12), L"\\\\.\\COM12");
}

TEST(Win32SerialPort, OpenFailsOnAPortThatDoesNotExist) {
    Win32SerialPort port;
    EXPECT_FALSE(port.open(87, wtest::echoSettings()));
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.portNumber(), 0);
    EXPECT_FALSE(port.open(0, wtest::echoSettings()));
    std::uint8_t b = 1;
    EXPECT_EQ(port.write(&b, 1), 0u);  // a closed port transfers nothing
    EXPECT_EQ(port.read(&b, 1), 0u);
    EXPECT_EQ(port.inputQueued(), 0u);
}

TEST(Win32SerialPort, OpenFailsOnAnUnavailablePort) {
    const char* v = std::getenv("ZV_UNAVAILABLE_PORT");  // mapped to a directory
    if (!v) GTEST_SKIP() << "ZV_UNAVAILABLE_PORT is not set";
    Win32SerialPort port;
    EXPECT_FALSE(port.open(std::atoi(v), wtest::echoSettings()));
    EXPECT_FALSE(port.isOpen());
}

TEST(Win32SerialPort, WriteAndReadTheEchoBack) {
    REQUIRE_ECHO_PORT();
    Win32SerialPort port;
    ASSERT_TRUE(port.open(wtest::echoPort(), wtest::echoSettings())) << "GetLastError " << port.lastError();
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.portNumber(), wtest::echoPort());
    const Bytes data{'Z', 'v', 0x00, 0xFF, 0x0D, 0x0A, 0x11, 0x13, 0xC7, 0xE5};  // binary-safe, Ç/Зе in 1251
    ASSERT_EQ(port.writeBytes(data), data.size());
    EXPECT_EQ(wtest::waitQueued(port, data.size(), 3000), data.size());
    EXPECT_EQ(port.readBytes(data.size()), data);
    EXPECT_EQ(port.inputQueued(), 0u);
    port.close();
    EXPECT_FALSE(port.isOpen());
    // It opens again (the device program keeps the pty alive).
    ASSERT_TRUE(port.open(wtest::echoPort(), wtest::echoSettings()));
    ASSERT_EQ(port.writeBytes(Bytes{'!'}), 1u);
    EXPECT_EQ(port.readBytes(1), Bytes{'!'});
}

TEST(Win32SerialPort, InputQueuedCountsAndPurgeEmptiesTheQueue) {
    REQUIRE_ECHO_PORT();
    Win32SerialPort port;
    ASSERT_TRUE(port.open(wtest::echoPort(), wtest::echoSettings()));
    ASSERT_EQ(port.writeBytes(Bytes{1, 2, 3, 4, 5}), 5u);
    EXPECT_EQ(wtest::waitQueued(port, 5, 3000), 5u);
    EXPECT_EQ(port.outputQueued(), 0u);
    EXPECT_TRUE(port.purge(true, true));
    EXPECT_EQ(port.inputQueued(), 0u);
    Sleep(100);
    EXPECT_EQ(port.inputQueued(), 0u);
    // The queue works normally after a purge.
    ASSERT_EQ(port.writeBytes(Bytes{9}), 1u);
    EXPECT_EQ(port.readBytes(1), Bytes{9});
}

TEST(Win32SerialPort, ReadTimeOutReturnsShort) {
    REQUIRE_ECHO_PORT();
    Win32SerialPort port;
    platform::LineSettings s = wtest::echoSettings();
    s.timeouts.readInterval = 0;
    s.timeouts.readTotalMultiplier = 0;
    s.timeouts.readTotalConstant = 200;
    ASSERT_TRUE(port.open(wtest::echoPort(), s));
    std::uint8_t buf[16];
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(port.read(buf, 10), 0u);  // nothing comes
    ULONGLONG took = GetTickCount64() - start;
    EXPECT_GE(took, 150u);
    EXPECT_LT(took, 3000u);

    ASSERT_EQ(port.writeBytes(Bytes{'a', 'b', 'c'}), 3u);
    start = GetTickCount64();
    EXPECT_EQ(port.read(buf, 10), 3u);  // three of ten, at the total time-out
    took = GetTickCount64() - start;
    EXPECT_LT(took, 3000u);
    EXPECT_EQ(buf[0], 'a');
    EXPECT_EQ(buf[2], 'c');

    // MAXDWORD interval with no totals: returns at once with what is there.
    s.timeouts.readInterval = platform::CommTimeouts::kMaxDword;
    s.timeouts.readTotalConstant = 0;
    ASSERT_TRUE(port.setLineSettings(s));
    start = GetTickCount64();
    EXPECT_EQ(port.read(buf, 10), 0u);
    EXPECT_LT(GetTickCount64() - start, 100u);
}

TEST(Win32SerialPort, SetLineSettingsSwitchesToNonStandardRates) {
    REQUIRE_ECHO_PORT();
    Win32SerialPort port;
    ASSERT_TRUE(port.open(wtest::echoPort(), wtest::echoSettings(9600)));
    EXPECT_EQ(port.reportedBaud(), 9600u);
    platform::LineSettings s = wtest::echoSettings(10416);  // rivona's rate
    s.xonLim = 1;
    s.xoffLim = 1;
    ASSERT_TRUE(port.setLineSettings(s)) << "GetLastError " << port.lastError();
    EXPECT_EQ(port.lineSettings().baud, 10416u);
    std::printf("GetCommState reports %u baud after asking for 10416\n", port.reportedBaud());
    ASSERT_EQ(port.writeBytes(Bytes{0xF0, 0x0F}), 2u);
    EXPECT_EQ(port.readBytes(2), (Bytes{0xF0, 0x0F}));
    ASSERT_TRUE(port.setLineSettings(wtest::echoSettings(11520)));  // kassin's table entry 4
    ASSERT_EQ(port.writeBytes(Bytes{0x55}), 1u);
    EXPECT_EQ(port.readBytes(1), Bytes{0x55});
    port.close();
    // Opening straight at 10416 works too.
    ASSERT_TRUE(port.open(wtest::echoPort(), s));
    ASSERT_EQ(port.writeBytes(Bytes{0x42}), 1u);
    EXPECT_EQ(port.readBytes(1), Bytes{0x42});
}

TEST(Win32SerialPort, ModemLinesCanBeSwitched) {
    REQUIRE_ECHO_PORT();
    Win32SerialPort port;
    platform::LineSettings s = wtest::echoSettings();
    ASSERT_TRUE(port.open(wtest::echoPort(), s));
    // A pty has no modem lines; what matters is that the calls are made and
    // the port keeps working.
    std::printf("DTR off: %d, DTR on: %d, RTS on: %d\n", port.setDtr(false), port.setDtr(true), port.setRts(true));
    ASSERT_EQ(port.writeBytes(Bytes{0x33}), 1u);
    EXPECT_EQ(port.readBytes(1), Bytes{0x33});
}

namespace {
// Processor time this thread has used, in ms.
double threadCpuMs() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    const auto ms = [](const FILETIME& f) {
        return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 10000.0;
    };
    return ms(kernel) + ms(user);
}
}  // namespace

TEST(Win32SerialPort, WaitForInputBlocksUntilTheBytesAreThereOrTheLimitPasses) {
    REQUIRE_ECHO_PORT();
    Win32SerialPort port;
    std::uint8_t b = 0;
    EXPECT_EQ(port.waitForInput(1, 500), 0u) << "closed: at once";
    platform::LineSettings s = wtest::echoSettings();
    s.timeouts.readTotalConstant = 200;
    ASSERT_TRUE(port.open(wtest::echoPort(), s));

    // Nothing comes: the whole limit passes, asleep.
    const double cpuBefore = threadCpuMs();
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(port.waitForInput(1, 600), 0u);
    const ULONGLONG waited = GetTickCount64() - start;
    const double cpu = threadCpuMs() - cpuBefore;
    std::printf("waitForInput(1, 600) on a silent line: %llu ms, %.1f ms of processor time\n",
                static_cast<unsigned long long>(waited), cpu);
    EXPECT_GE(waited, 500u);
    EXPECT_LT(waited, 5000u);
    EXPECT_LT(cpu, static_cast<double>(waited) / 2) << "a busy wait";

    // The port's own read time-out is back (200 ms, not the 600 of the wait).
    start = GetTickCount64();
    EXPECT_EQ(port.read(&b, 1), 0u);
    EXPECT_LT(GetTickCount64() - start, 550u);

    // The bytes come: it returns with them, and they are still there to read.
    const Bytes data{1, 2, 3, 4, 5};
    ASSERT_EQ(port.writeBytes(data), data.size());
    EXPECT_EQ(port.waitForInput(data.size(), 3000), data.size());
    EXPECT_EQ(port.inputQueued(), data.size());
    EXPECT_EQ(port.waitForInput(2, 3000), data.size()) << "enough already: at once";
    EXPECT_EQ(port.readBytes(2), (Bytes{1, 2}));
    EXPECT_EQ(port.inputQueued(), 3u);
    ASSERT_EQ(port.writeBytes(Bytes{6}), 1u);
    EXPECT_EQ(port.waitForInput(4, 3000), 4u);
    EXPECT_EQ(port.readBytes(4), (Bytes{3, 4, 5, 6})) << "the bytes kept ahead first, in order";

    // A purge drops what the wait took, too.
    ASSERT_EQ(port.writeBytes(Bytes{7, 8, 9}), 3u);
    EXPECT_EQ(port.waitForInput(3, 3000), 3u);
    EXPECT_TRUE(port.purge(true, false));
    EXPECT_EQ(port.inputQueued(), 0u);
    EXPECT_EQ(port.waitForInput(1, 0), 0u) << "a limit of 0 only looks";
    port.close();
    EXPECT_EQ(port.waitForInput(1, 500), 0u);
}

// Which failures mean that the device went away: Wine's answer on a pty that
// lost its other end, a pulled USB adapter's codes; an abort only when
// ClearCommError fails as well; time-outs and refused settings never.
TEST(Win32SerialErrors, EachCodeIsSortedAsADeviceGoneAnAbortOrNeither) {
    using platform::SerialFailure;
    const struct {
        unsigned long code;
        SerialFailure failure;
    } cases[] = {
        {ERROR_NOT_READY, SerialFailure::DeviceGone},      {ERROR_BAD_COMMAND, SerialFailure::DeviceGone},
        {ERROR_DEVICE_REMOVED, SerialFailure::DeviceGone}, {ERROR_ACCESS_DENIED, SerialFailure::DeviceGone},
        {ERROR_INVALID_HANDLE, SerialFailure::DeviceGone}, {ERROR_FILE_NOT_FOUND, SerialFailure::DeviceGone},
        {ERROR_GEN_FAILURE, SerialFailure::DeviceGone},    {ERROR_DEVICE_NOT_CONNECTED, SerialFailure::DeviceGone},
        {ERROR_IO_DEVICE, SerialFailure::DeviceGone},      {ERROR_OPERATION_ABORTED, SerialFailure::Aborted},
        {ERROR_SEM_TIMEOUT, SerialFailure::Other},         {ERROR_COUNTER_TIMEOUT, SerialFailure::Other},
        {ERROR_INVALID_PARAMETER, SerialFailure::Other},   {ERROR_INVALID_FUNCTION, SerialFailure::Other},
        {ERROR_IO_PENDING, SerialFailure::Other},          {0, SerialFailure::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::classifySerialError(c.code), c.failure) << "error " << c.code;
}

namespace {

// The test program and the Wine test take turns through files in the
// folder ZV_PLUGGABLE_DIR: this side makes one, then waits for the other's.
std::wstring signalPath(const char* name) {
    const char* dir = std::getenv("ZV_PLUGGABLE_DIR");
    std::wstring path;
    for (const char* c = dir; c && *c; ++c) path += static_cast<wchar_t>(*c);
    path += L"\\";
    for (const char* c = name; *c; ++c) path += static_cast<wchar_t>(*c);
    return path;
}

void signal(const char* name) {
    HANDLE f = CreateFileW(signalPath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
}

bool awaitSignal(const char* name) {
    const ULONGLONG start = GetTickCount64();
    while (GetFileAttributesW(signalPath(name).c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount64() - start > 120000) return false;
        Sleep(50);
    }
    return true;
}

}  // namespace

// A port whose echo device program ends while it is open (its pty goes):
// Wine fails the write with ERROR_NOT_READY, the port closes itself as gone,
// opens fail while the device is away, and the same port opens again and
// echoes once a new program is behind the COM port's link.
TEST(Win32SerialPort, APtyWhoseDeviceEndedIsADeviceGoneAndOpensAgainOnceItIsBack) {
    const char* v = std::getenv("ZV_PLUGGABLE_PORT");
    if (!v || !std::getenv("ZV_PLUGGABLE_DIR")) GTEST_SKIP() << "ZV_PLUGGABLE_PORT and ZV_PLUGGABLE_DIR are not set";
    const int number = std::atoi(v);
    Win32SerialPort port;
    ASSERT_TRUE(port.open(number, wtest::echoSettings())) << "GetLastError " << port.lastError();
    ASSERT_EQ(port.writeBytes(Bytes{'a'}), 1u);
    EXPECT_EQ(port.readBytes(1), Bytes{'a'});
    signal("opened");
    ASSERT_TRUE(awaitSignal("pulled"));

    EXPECT_EQ(port.writeBytes(Bytes{'b'}), 0u);
    EXPECT_EQ(port.lastError(), static_cast<unsigned long>(ERROR_NOT_READY));
    EXPECT_TRUE(port.deviceGone());
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.portNumber(), 0);
    EXPECT_EQ(port.inputQueued(), 0u) << "closed";
    EXPECT_FALSE(port.open(number, wtest::echoSettings())) << "the device is away";
    EXPECT_FALSE(port.deviceGone());
    signal("checked");
    ASSERT_TRUE(awaitSignal("plugged"));

    ASSERT_TRUE(port.open(number, wtest::echoSettings())) << "GetLastError " << port.lastError();
    ASSERT_EQ(port.writeBytes(Bytes{'c'}), 1u);
    EXPECT_EQ(wtest::waitQueued(port, 1, 3000), 1u);
    EXPECT_EQ(port.readBytes(1), Bytes{'c'});
    EXPECT_FALSE(port.deviceGone());

    // A queue count finds the loss as well, and a silent wait is no loss.
    EXPECT_EQ(port.waitForInput(1, 200), 0u);
    EXPECT_TRUE(port.isOpen());
    signal("reopened");
    ASSERT_TRUE(awaitSignal("pulled-again"));
    EXPECT_EQ(port.inputQueued(), 0u);
    EXPECT_TRUE(port.deviceGone());
    EXPECT_FALSE(port.isOpen());
}
