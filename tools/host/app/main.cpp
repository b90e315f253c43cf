// addinhost: plays the host for one external component, driven by a script.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include <windows.h>
#include <ole2.h>

#include "tools/host/app/CommandLine.h"
#include "tools/host/app/Utf8Console.h"
#include "tools/host/lib/Utf8.h"
#include "tools/host/script/ScriptRunner.h"

namespace {

// Reads a whole UTF-8 script from a file or standard input, then runs it through a ScriptRunner
// with OLE initialized on this thread. Bad arguments, an unreadable script or a failed
// OleInitialize end with code 2, a crash or an escaped exception with 3, and a finished run with
// 0. This pointer lets the crash filter, which takes no argument of ours, put the console's code
// page back.
host::Utf8Console* g_console = nullptr;

void writeUtf8(FILE* stream, const std::wstring& text) {
    const std::string bytes = host::toUtf8(text);
    fwrite(bytes.data(), 1, bytes.size(), stream);
    fflush(stream);
}

bool readAll(FILE* stream, std::string& bytes) {
    char buffer[65536];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, stream)) > 0) bytes.append(buffer, got);
    // fread returns 0 both at the end of the input and on an error; only ferror tells them apart.
    // An empty input is a success.
    return !ferror(stream);
}

bool readScript(const std::wstring& name, std::string& bytes, std::wstring& error) {
    if (name.empty() || name == L"-") {
        if (!readAll(stdin, bytes)) {
            error = L"cannot read the script from standard input";
            return false;
        }
        return true;
    }
    FILE* f = _wfopen(name.c_str(), L"rb");
    if (!f) {
        error = L"cannot open the script " + name;
        return false;
    }
    const bool ok = readAll(f, bytes);
    fclose(f);
    if (!ok) error = L"cannot read the script " + name;
    return ok;
}

// A component that crashes takes the process with it; say so in the
// transcript before going.
LONG WINAPI reportCrash(EXCEPTION_POINTERS* info) {
    char line[128];
    snprintf(line, sizeof line, "fatal: exception 0x%08lX at %p\n", info->ExceptionRecord->ExceptionCode,
             info->ExceptionRecord->ExceptionAddress);
    fwrite(line, 1, strlen(line), stdout);
    fflush(stdout);
    // Comes after the flush, so that buffered text still reaches the console under the UTF-8 code
    // page. ExitProcess does not run the destructor of wmain's static console, hence the explicit
    // call.
    if (g_console) g_console->restore();
    ExitProcess(3);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // In text mode the C runtime would write each "\n" as "\r\n" and take a Ctrl-Z byte in the
    // input as its end.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    // Static, so that a crash after wmain returned finds it whole.
    static host::Utf8Console console;
    g_console = &console;

    host::CommandLine commandLine;
    std::wstring error;
    if (!host::parseCommandLine(argc, argv, commandLine, error)) {
        writeUtf8(stderr, L"addinhost: " + error + L"\n" + host::usageText());
        return 2;
    }
    if (commandLine.help) {
        writeUtf8(stdout, host::usageText());
        return 0;
    }
    std::string bytes;
    if (!readScript(commandLine.script, bytes, error)) {
        writeUtf8(stderr, L"addinhost: " + error + L"\n");
        return 2;
    }
    // Drops a UTF-8 byte order mark, which would otherwise become a U+FEFF character in front of
    // the first script line.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);

    SetUnhandledExceptionFilter(reportCrash);
    const HRESULT hr = OleInitialize(nullptr);
    if (FAILED(hr)) {
        writeUtf8(stderr, L"addinhost: OleInitialize failed\n");
        return 2;
    }
    try {
        // out and runner live inside the try block, so they are destroyed before OleUninitialize
        // on both the normal path and the exception path. Keep anything that holds COM objects in
        // this scope.
        host::StreamOutput out(stdout);
        host::ScriptRunner runner(commandLine.options, out);
        runner.setEcho(commandLine.echo);
        // Only a warning: the script still runs, with the replaced characters.
        if (!host::isValidUtf8(bytes)) out.line(L"warning: the script is not valid UTF-8; bad bytes became U+FFFD");
        runner.runScript(host::fromUtf8(bytes));
        runner.finish();
    } catch (...) {
        writeUtf8(stdout, L"fatal: unexpected failure\n");
        OleUninitialize();
        return 3;
    }
    OleUninitialize();
    return 0;
}
