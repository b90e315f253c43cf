// Small Windows console program that the Wine fixture's self-tests drive.
// Each sub-command exercises one thing the fixture must get right: text
// encoding of output, arguments and environment, serial ports, windows on the
// X display, and processes left behind.
//
// Output goes through WriteFile on the standard handle as UTF-8 bytes, so what
// the Linux side reads is exactly what the program wrote.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs one sub-command per process and reports through standard output and the exit code. main
// rebuilds the arguments as wide strings and picks a cmd function, whose text passes through
// writeLine, toUtf8 and writeRaw, so the C runtime's stdout with its buffering and newline
// translation is not involved. The serial commands share openPort and reportOpenFailure, and the
// window command hands its colour to windowProc through g_fill. An unknown command, or a wrong
// argument count where one is checked, ends in usage and code 64.
void writeRaw(const std::string &bytes) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    FlushFileBuffers(out);
}

// Converts in two passes: the first call only measures, the second fills a string of that size.
// The length is passed explicitly, so no terminator is counted: "№ 7" is three wide characters and
// gives five bytes. Empty text returns early because WideCharToMultiByte treats a source length of
// 0 as an error.
std::string toUtf8(const std::wstring &text) {
    if (text.empty()) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                   nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                        result.data(), size, nullptr, nullptr);
    return result;
}

void writeLine(const std::wstring &text) { writeRaw(toUtf8(text) + "\n"); }

std::string toHex(const unsigned char *data, DWORD size) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (DWORD i = 0; i < size; ++i) {
        // The high nibble goes first, so byte 0x3c becomes "3c"; fromHex reads pairs in the same
        // order.
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 15];
    }
    return hex;
}

std::vector<unsigned char> fromHex(const std::wstring &hex) {
    std::vector<unsigned char> bytes;
    // Testing i + 1 keeps size() - 1 from wrapping on an empty string, and drops an unpaired last
    // digit: "0aff1" gives 0a and ff.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<unsigned char>(wcstoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    }
    return bytes;
}

std::wstring portPath(const std::wstring &number) { return L"\\\\.\\COM" + number; }

// Serial devices must be opened with share mode 0 and OPEN_EXISTING. Without the overlapped flag,
// reads and writes on the handle block until they finish or time out, which cmdComEcho relies on.
HANDLE openPort(const std::wstring &number) {
    return CreateFileW(portPath(number).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// Call it straight after the failed open, since another Windows call in between may replace the
// last error.
int reportOpenFailure() {
    writeLine(L"OPEN_FAILED " + std::to_wstring(GetLastError()));
    return 2;
}

// Prints fixed Cyrillic text; the test compares it with its own copy.
int cmdUtf8() {
    writeLine(L"\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440! "
              L"\u0401\u0436\u0438\u043a \u2116 7");
    return 0;
}

// Prints each argument on its own line, as the program received it.
int cmdEchoArgs(int argc, wchar_t **argv) {
    for (int i = 2; i < argc; ++i) writeLine(argv[i]);
    return 0;
}

int cmdGetenv(const wchar_t *name) {
    wchar_t buffer[4096];
    DWORD size = GetEnvironmentVariableW(name, buffer, 4096);
    // On success the result is the length without the terminator. A result of 4096 or more is the
    // size that would have been needed, and buffer then holds no usable text, so it must not be
    // printed.
    if (size == 0 || size >= 4096) {
        writeLine(L"UNSET");
        return 1;
    }
    writeLine(std::wstring(L"VALUE ") + buffer);
    return 0;
}

// Copies standard input to standard output.
int cmdCat() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[4096];
    DWORD got = 0;
    // Input is gathered until ReadFile fails or returns 0 bytes, and only then written, so nothing
    // appears before the input ends.
    std::string all;
    while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) all.append(buffer, got);
    writeRaw(all);
    return 0;
}

int cmdComOpen(const std::wstring &number) {
    HANDLE port = openPort(number);
    if (port == INVALID_HANDLE_VALUE) return reportOpenFailure();
    writeLine(L"OPENED");
    CloseHandle(port);
    return 0;
}

// Writes the bytes to the port and reads as many back, as an echoing device
// returns them.
int cmdComEcho(const std::wstring &number, const std::wstring &hex) {
    HANDLE port = openPort(number);
    if (port == INVALID_HANDLE_VALUE) return reportOpenFailure();

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // The current state is read first so that fields not set here keep the driver's values.
    if (GetCommState(port, &dcb)) {
        dcb.BaudRate = CBR_9600;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        SetCommState(port, &dcb);
    }
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 0;
    // A read that gets too few bytes returns after 500 ms with success and a count that may be 0.
    // This lets the loop below look at its own deadline instead of blocking.
    timeouts.ReadTotalTimeoutConstant = 500;
    timeouts.WriteTotalTimeoutConstant = 5000;
    SetCommTimeouts(port, &timeouts);

    std::vector<unsigned char> request = fromHex(hex);
    DWORD written = 0;
    if (!WriteFile(port, request.data(), static_cast<DWORD>(request.size()), &written, nullptr) ||
        written != request.size()) {
        writeLine(L"WRITE_FAILED " + std::to_wstring(GetLastError()));
        CloseHandle(port);
        return 3;
    }

    std::vector<unsigned char> reply(request.size());
    DWORD total = 0;
    DWORD start = GetTickCount();
    // The unsigned subtraction stays right when the tick counter wraps. Each read asks only for
    // the bytes still missing and appends at total, so a reply arriving in pieces is joined. An
    // empty request skips the loop and reports success.
    while (total < reply.size() && GetTickCount() - start < 20000) {
        DWORD got = 0;
        if (!ReadFile(port, reply.data() + total, static_cast<DWORD>(reply.size() - total), &got,
                      nullptr)) {
            writeLine(L"READ_FAILED " + std::to_wstring(GetLastError()));
            CloseHandle(port);
            return 4;
        }
        total += got;
    }
    CloseHandle(port);
    // Only the bytes received are printed, so a short reply is still shown before code 4 is
    // returned.
    writeRaw("READ " + toHex(reply.data(), total) + "\n");
    return total == reply.size() ? 0 : 4;
}

// Set by cmdWindow before the window exists, so that the first paint already uses the requested
// colour.
COLORREF g_fill = RGB(0, 0, 0);

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        // BeginPaint also validates the update region; without it Windows would keep sending
        // WM_PAINT. The brush is made for each paint and deleted again, so repaints do not pile up
        // GDI objects.
        HDC dc = BeginPaint(hwnd, &paint);
        HBRUSH brush = CreateSolidBrush(g_fill);
        RECT area;
        GetClientRect(hwnd, &area);
        FillRect(dc, &area, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &paint);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Shows a window filled with one colour for the given time.
int cmdWindow(int red, int green, int blue, DWORD milliseconds) {
    g_fill = RGB(red, green, blue);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"FixtureProbeWindow";
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    if (!RegisterClassW(&windowClass)) return 5;
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, L"FixtureProbeWindow", L"fixture probe",
                                WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
    if (!hwnd) {
        writeLine(L"WINDOW_FAILED " + std::to_wstring(GetLastError()));
        return 5;
    }
    // Sends the pending WM_PAINT directly to windowProc, so the fill has been drawn before SHOWN
    // is printed.
    UpdateWindow(hwnd);
    writeLine(L"SHOWN");
    DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG msg;
        // PeekMessageW returns when the queue is empty, where GetMessageW would wait and could
        // hold the loop past its time. The 20 ms sleep avoids a busy loop, at the cost of running
        // slightly over the limit.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(20);
    }
    DestroyWindow(hwnd);
    return 0;
}

// Starts "probe sleep MS" as a separate process and returns at once, leaving
// the child running.
int cmdSpawnChild(const std::wstring &milliseconds) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The quotes keep a path with spaces as one argument. CreateProcessW may write into the
    // command line, so it needs this modifiable string, not a literal.
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" sleep " + milliseconds;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        writeLine(L"SPAWN_FAILED " + std::to_wstring(GetLastError()));
        return 6;
    }
    writeLine(L"CHILD " + std::to_wstring(info.dwProcessId));
    // Closing the handles only gives up this process's access to the child, which runs on.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return 0;
}

// Prints the ANSI and OEM code pages and the user locale Wine chose.
int cmdCodepages() {
    wchar_t locale[LOCALE_NAME_MAX_LENGTH] = L"";
    // If the call fails, locale keeps its empty initial text and the line is still printed.
    GetUserDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH);
    writeLine(L"ACP " + std::to_wstring(GetACP()) + L" OEMCP " + std::to_wstring(GetOEMCP()) +
              L" LOCALE " + locale);
    return 0;
}

int usage() {
    writeLine(L"usage: probe utf8 | echo-args ARGS | getenv NAME | cat | com-open N | "
              L"com-echo N HEX | window R G B MS | sleep MS | spawn-child MS | exit CODE | "
              L"codepages");
    return 64;
}

}  // namespace

int main() {
    int argc = 0;
    // Splitting the wide command line keeps characters that narrow main arguments would lose when
    // the ANSI code page lacks them.
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2) return usage();
    std::wstring command = argv[1];

    if (command == L"utf8") return cmdUtf8();
    if (command == L"echo-args") return cmdEchoArgs(argc, argv);
    if (command == L"cat") return cmdCat();
    if (command == L"getenv" && argc == 3) return cmdGetenv(argv[2]);
    if (command == L"com-open" && argc == 3) return cmdComOpen(argv[2]);
    if (command == L"com-echo" && argc == 4) return cmdComEcho(argv[2], argv[3]);
    if (command == L"window" && argc == 6) {
        return cmdWindow(_wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]),
                         static_cast<DWORD>(_wtoi(argv[5])));
    }
    if (command == L"sleep" && argc == 3) {
        Sleep(static_cast<DWORD>(_wtoi(argv[2])));
        return 0;
    }
    if (command == L"spawn-child" && argc == 3) return cmdSpawnChild(argv[2]);
    if (command == L"exit" && argc == 3) return _wtoi(argv[2]);
    if (command == L"codepages") return cmdCodepages();
    return usage();
}
