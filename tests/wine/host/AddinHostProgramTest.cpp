// addinhost.exe as integrators run it: a script file or standard input in,
// UTF-8 answers out, the exit code, and a profile file kept between runs.
#include <gtest/gtest.h>

#include <thread>

#include "HostTestSupport.h"
#include "tools/host/lib/QuotedText.h"
#include "tools/host/lib/Utf8.h"

namespace {

// Starts addinhost.exe as a child process and checks its exit code, the bytes it writes, and what
// it leaves in files and on a console. A test puts its script in a temporary file or passes it as
// input, builds the argument string, and hands both to runProgram, which returns what the child
// did; drain collects each output pipe. The console test passes the screen buffer of an OwnConsole
// instead of pipes and reads the answers back from its character cells. The exit code starts at
// 0xFFFFFFFF, so a run that never started cannot pass for one that returned 0 or 2.
struct ProgramRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string out, err;
};

// Reads until ReadFile fails or returns no bytes. On an anonymous pipe that happens once every
// write handle is closed, so the caller must close its own copy of the write end first or this
// never returns.
std::string drain(HANDLE pipe) {
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

// CONSOLE, when given, is the program's standard output and error instead
// of two pipes (out and err stay empty then).
ProgramRun runProgram(const std::wstring& arguments, const std::string& input = std::string(),
                      HANDLE console = nullptr) {
    ProgramRun run;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    // Both write ends start out as the console handle. When one is given, no output pipes are
    // made, both streams share it, and the null read ends mark that there is nothing to drain.
    HANDLE inRead, inWrite, outRead = nullptr, outWrite = console, errRead = nullptr, errWrite = console;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0) ||
        (!console && (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&errRead, &errWrite, &inherit, 0)))) {
        ADD_FAILURE() << "CreatePipe failed";
        return run;
    }
    // The pipes were created inheritable. If the child also got this write end, it would hold its
    // own input open and never see the end of it.
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    if (!console) {
        SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    }
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    PROCESS_INFORMATION pi = {};
    // The program path is quoted because it may contain blanks. The arguments go in as they are,
    // so callers quote file names themselves. CreateProcessW may write into this buffer, so it has
    // to be a mutable string.
    std::wstring commandLine = L"\"" + hosttest::windowsPath(ADDINHOST_EXE) + L"\" " + arguments;
    const BOOL started =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // Takes the handle by reference and nulls it, so closing twice or closing an end that was
    // never made does nothing.
    const auto closeOwn = [](HANDLE& h) {
        if (h) CloseHandle(h);
        h = nullptr;
    };
    // The child has its own copies by now. A write end left open here would keep drain waiting
    // after the child exits. The console handle is not closed, since it belongs to OwnConsole.
    CloseHandle(inRead);
    if (!console) {
        closeOwn(outWrite);
        closeOwn(errWrite);
    }
    if (!started) {
        ADD_FAILURE() << "cannot start addinhost.exe: " << GetLastError();
        CloseHandle(inWrite);
        closeOwn(outRead);
        closeOwn(errRead);
        return run;
    }
    // Standard error is drained on its own thread while this one reads standard output. Reading
    // them one after the other could hang both programs: the child blocked on a full error pipe,
    // the test waiting for output to end.
    std::thread errReader([&] {
        if (errRead) run.err = drain(errRead);
    });
    DWORD written = 0;
    if (!input.empty()) WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    // This is the end of file for a script read from standard input; with empty input the child
    // meets it at once.
    CloseHandle(inWrite);
    if (outRead) run.out = drain(outRead);
    // The thread writes run.err, so it must finish before the result is returned.
    errReader.join();
    // With pipes, the 60 seconds count from the moment both have ended, not from the start of the
    // program.
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "addinhost.exe did not finish";
        TerminateProcess(pi.hProcess, 99);
    }
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    closeOwn(outRead);
    closeOwn(errRead);
    return run;
}

// A console of this program's own, as the window of cmd would be. Its own
// standard handles stay on the test runner's pipes.
class OwnConsole {
public:
    // Keeps the runner's three standard handles, moves to a new console, remembers the handles
    // that came with it for the destructor, and puts the runner's back so the test output still
    // reaches its pipes.
    OwnConsole() {
        for (int i = 0; i < 3; ++i) runner_[i] = GetStdHandle(kStandard[i]);
        // A process can be attached to only one console, so AllocConsole would fail while the old
        // one is still attached.
        FreeConsole();
        allocated_ = AllocConsole() != FALSE;
        for (int i = 0; i < 3; ++i) {
            console_[i] = GetStdHandle(kStandard[i]);
            SetStdHandle(kStandard[i], runner_[i]);
        }
        if (!allocated_) return;
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        // CONOUT$ names the console's active screen buffer wherever the standard handles point.
        // The handle is inheritable for the child, and read access is needed by shown().
        screen_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
    }
    // FreeConsole closes the standard handles AllocConsole made (Wine
    // closes whatever they are then), so they are put back for it.
    ~OwnConsole() {
        if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
        if (!allocated_) return;
        for (int i = 0; i < 3; ++i) SetStdHandle(kStandard[i], console_[i]);
        FreeConsole();
        for (int i = 0; i < 3; ++i) SetStdHandle(kStandard[i], runner_[i]);
    }
    OwnConsole(const OwnConsole&) = delete;
    OwnConsole& operator=(const OwnConsole&) = delete;

    bool ready() const { return allocated_ && screen_ != INVALID_HANDLE_VALUE; }
    HANDLE screen() const { return screen_; }

    void clear() {
        CONSOLE_SCREEN_BUFFER_INFO info = {};
        GetConsoleScreenBufferInfo(screen_, &info);
        DWORD written = 0;
        FillConsoleOutputCharacterW(screen_, L' ', static_cast<DWORD>(info.dwSize.X) * info.dwSize.Y, COORD{0, 0},
                                    &written);
        // Cursor back at the top left, so the next run writes from row 0 and shown() returns only
        // that run's rows.
        SetConsoleCursorPosition(screen_, COORD{0, 0});
    }

    // The characters shown, one line per row up to the cursor, without
    // trailing blanks.
    std::wstring shown() const {
        CONSOLE_SCREEN_BUFFER_INFO info = {};
        GetConsoleScreenBufferInfo(screen_, &info);
        std::wstring text;
        for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
            std::wstring line(info.dwSize.X, L' ');
            DWORD got = 0;
            ReadConsoleOutputCharacterW(screen_, &line[0], info.dwSize.X, COORD{0, row}, &got);
            line.resize(got);
            // For "abc" followed by blanks the last other character is at 2, so erasing starts at
            // 3. On a blank row the search gives npos, which wraps to 0 when 1 is added, and the
            // whole row is erased.
            line.erase(line.find_last_not_of(L' ') + 1);
            text += line + L"\n";
        }
        return text;
    }

private:
    static constexpr DWORD kStandard[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE runner_[3] = {};
    HANDLE console_[3] = {};
    bool allocated_ = false;
    HANDLE screen_ = INVALID_HANDLE_VALUE;
};

// The caller deletes the file.
std::wstring scriptFile(const std::string& utf8) {
    const std::wstring file = hosttest::temporaryFile(L"addinhost-script");
    hosttest::writeFileBytes(file, utf8);
    return file;
}

TEST(AddinHostProgram, AScriptFileRunsAndTheAnswersAreUtf8Lines) {
    const std::wstring script = scriptFile(host::toUtf8(
        L"# проверка\ncreate AddIn.HostProbe\ninit\nfind-prop Счётчик\nset Значение str:\"текст\"\nget Значение\n"
        L"shutdown\nrelease\n"));
    const ProgramRun run = runProgram(host::quote(script));
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    // Echo is on, so each command appears after "> ", but the comment line does not. The release
    // counts run 3, 2, 1, 0 because four references are held: one from create and one from each of
    // the three queries.
    const std::string expected = host::toUtf8(
        L"> create AddIn.HostProbe\ncreate: S_OK\nquery IComponentInit: S_OK\nquery ILanguageExtension: S_OK\n"
        L"query ISpecifyPropertyPages: S_OK\n> init\ninit: S_OK\n> find-prop Счётчик\nfind-prop: S_OK 0\n"
        L"> set Значение str:\"текст\"\nset: S_OK\n> get Значение\nget: S_OK VT_BSTR \"текст\"\n> shutdown\n"
        L"shutdown: S_OK\n> release\nrelease ISpecifyPropertyPages: 3\nrelease IComponentInit: 2\n"
        L"release IUnknown: 1\nrelease ILanguageExtension: 0\n");
    EXPECT_EQ(run.out, expected);
    EXPECT_TRUE(run.err.empty()) << run.err;
    DeleteFileW(script.c_str());
}

TEST(AddinHostProgram, TheScriptCanComeFromStandardInput) {
    const std::string input = "\xEF\xBB\xBF" + host::toUtf8(L"echo \"из потока\"\r\nbogus\r\necho конец\r\n");
    const ProgramRun run = runProgram(L"--no-echo -", input);
    EXPECT_EQ(run.exitCode, 0u) << "a script with failing lines still ran to the end";
    EXPECT_EQ(run.out, host::toUtf8(L"echo: из потока\nerror: line 2: unknown command: bogus\necho: конец\n"));
}

TEST(AddinHostProgram, ServiceSwitchesReachTheConnection) {
    const std::wstring script = scriptFile("create AddIn.HostProbe\ninit\nget HasWindow\nproc Post str:a str:b\nrefs\n");
    const ProgramRun run = runProgram(L"--no-echo --no-windows --no-events --no-status-line " + host::quote(script));
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_NE(run.out.find("get: S_OK VT_I4 0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("proc: E_FAIL\n"), std::string::npos);
    EXPECT_NE(run.out.find("refs IStatusLine: 0 held, 0 queried\n"), std::string::npos);
    // The error log was not switched off, so it shows what an offered service looks like next to
    // the withheld status line.
    EXPECT_NE(run.out.find("refs IErrorLog: 1 held, 1 queried\n"), std::string::npos);
    DeleteFileW(script.c_str());
}

TEST(AddinHostProgram, TheProfileFileKeepsSettingsBetweenRuns) {
    const std::wstring profile = hosttest::temporaryFile(L"addinhost-profile");
    // Counter reaches the profile file through shutdown. The second script only reads, so its 5
    // can come from nowhere but that file.
    const std::wstring first = scriptFile("create AddIn.HostProbe\ninit\nset Counter 5\nshutdown\nrelease\n");
    const std::wstring second = scriptFile("create AddIn.HostProbe\ninit\nget Counter\n");
    ProgramRun run = runProgram(L"--no-echo --profile " + host::quote(profile) + L" " + host::quote(first));
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_NE(hosttest::readFileBytes(profile).find("\"Counter\" = i4:5"), std::string::npos);
    run = runProgram(L"--no-echo --profile " + host::quote(profile) + L" " + host::quote(second));
    EXPECT_NE(run.out.find("get: S_OK VT_I4 5\n"), std::string::npos) << run.out;
    // Same file and script as the run before, so the failing init is due to the switch alone.
    run = runProgram(L"--no-echo --fail-profile-reads --profile " + host::quote(profile) + L" " + host::quote(second));
    EXPECT_NE(run.out.find("init: E_FAIL\n"), std::string::npos) << run.out;
    for (const std::wstring& f : {profile, first, second}) DeleteFileW(f.c_str());
}

TEST(AddinHostProgram, BadCommandLinesAndMissingScriptsExitWithTwo) {
    // Three command lines the program rejects and one script it cannot open. All give 2 with the
    // reason on standard error, unlike a script with failing lines, which gives 0.
    const std::pair<const wchar_t*, const char*> cases[] = {
        {L"--bogus", "unknown option --bogus"},
        {L"--profile", "--profile needs a file name"},
        {L"a.txt b.txt", "more than one script"},
        {L"C:\\no\\such\\script.txt", "cannot open the script"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram(c.first);
        EXPECT_EQ(run.exitCode, 2u) << c.second;
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(run.err.find(c.second), std::string::npos) << run.err;
    }
    const ProgramRun help = runProgram(L"--help");
    EXPECT_EQ(help.exitCode, 0u);
    EXPECT_EQ(help.out.compare(0, 16, "usage: addinhost"), 0);
}

TEST(AddinHostProgram, InvalidUtf8InTheScriptIsFlaggedAndTheRestRuns) {
    // E9 opens a three-byte UTF-8 sequence, but a line end follows, so the sequence is incomplete.
    const std::wstring script = scriptFile("echo caf\xE9\necho ok\n");
    const ProgramRun run = runProgram(L"--no-echo " + host::quote(script));
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.out.compare(0, 9, "warning: "), 0) << run.out;
    EXPECT_NE(run.out.find("echo: caf\xEF\xBF\xBD\n"), std::string::npos) << "the bad byte became U+FFFD";
    EXPECT_NE(run.out.find("echo: ok\n"), std::string::npos);
    DeleteFileW(script.c_str());
}

TEST(AddinHostProgram, OnAConsoleTheAnswersShowAsWrittenAndItsCodePageIsPutBack) {
    // Must come before the code page is set, because that setting belongs to the console the
    // process is attached to.
    OwnConsole console;
    ASSERT_TRUE(console.ready()) << "no console: " << GetLastError();
    // cmd's code page on Russian Windows, in which UTF-8 shows as "╨Я╤А╨╛..."
    ASSERT_TRUE(SetConsoleOutputCP(866));
    struct Case {
        const wchar_t* arguments;
        const wchar_t* input;
        const wchar_t* shown;
        DWORD exitCode;
    };
    const Case cases[] = {
        {L"--no-echo -", L"echo Проба\necho \"Итог: 12,50\"\n", L"echo: Проба\necho: Итог: 12,50\n", 0},  // stdout
        {L"C:\\нет\\сценария.txt", L"", L"addinhost: cannot open the script C:\\нет\\сценария.txt\n", 2},  // stderr
    };
    for (const Case& c : cases) {
        console.clear();
        const ProgramRun run = runProgram(c.arguments, host::toUtf8(c.input), console.screen());
        EXPECT_EQ(run.exitCode, c.exitCode) << host::toUtf8(c.arguments);
        const std::wstring shown = console.shown();
        EXPECT_NE(shown.find(c.shown), std::wstring::npos) << host::toUtf8(shown);
        // The child shares this console, so a code page it changed and did not restore would still
        // be in force here.
        EXPECT_EQ(GetConsoleOutputCP(), 866u) << "the console's code page is put back";
    }
    // Redirected to a pipe, from a console window: the same UTF-8 bytes.
    const ProgramRun piped = runProgram(L"--no-echo -", host::toUtf8(L"echo Проба\n"));
    EXPECT_EQ(piped.out, host::toUtf8(L"echo: Проба\n"));
    EXPECT_EQ(GetConsoleOutputCP(), 866u);
}

}  // namespace
