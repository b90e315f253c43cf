/*
 * Turns addinhost's arguments into a CommandLine and supplies the usage text. One pass tries each
 * argument as a plain switch, then as --profile with its file name, then as an unknown option, and
 * takes what is left as the script. The first error stops the pass with a message for the caller,
 * and whatever was stored in out until then stays there.
 */
#include "tools/host/app/CommandLine.h"

namespace host {

const wchar_t* usageText() {
    return L"usage: addinhost [options] [SCRIPT|-]\n"
           L"Runs a script of host commands against an external component (see README).\n"
           L"  --profile FILE        keep the profile store in FILE (UTF-8), loaded now, saved after each write\n"
           L"  --no-error-log        do not offer IErrorLog\n"
           L"  --no-events           do not offer IAsyncEvent\n"
           L"  --no-profile          do not offer IPropertyProfile\n"
           L"  --no-status-line      do not offer IStatusLine\n"
           L"  --no-windows          do not offer IExtWndsSupport\n"
           L"  --fail-profile-reads  IPropertyProfile::Read answers E_FAIL\n"
           L"  --fail-events         PostExternalEvent answers E_FAIL\n"
           L"  --no-echo             do not repeat each command before its answers\n"
           L"  --help                this text\n"
           L"Without SCRIPT, or with -, the script is read from standard input.\n";
}

bool parseCommandLine(int argc, wchar_t** argv, CommandLine& out, std::wstring& error) {
    struct Switch {
        const wchar_t* name;
        bool* flag;
        bool value;
    };
    HostOptions& o = out.options;
    // Each row gives the flag to write and the value to store, so "--no-echo" puts false into
    // out.echo and "--help" puts true into out.help. A new switch without a value needs only a row
    // here and a line in the usage text.
    const Switch switches[] = {
        {L"--no-error-log", &o.offerErrorLog, false},    {L"--no-events", &o.offerAsyncEvent, false},
        {L"--no-profile", &o.offerProfile, false},       {L"--no-status-line", &o.offerStatusLine, false},
        {L"--no-windows", &o.offerWndsSupport, false},   {L"--fail-profile-reads", &o.failProfileReads, true},
        {L"--fail-events", &o.failPostEvent, true},      {L"--no-echo", &out.echo, false},
        {L"--help", &out.help, true},
    };
    bool haveScript = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        bool matched = false;
        for (const Switch& s : switches) {
            if (arg == s.name) {
                *s.flag = s.value;
                matched = true;
            }
        }
        if (matched) continue;
        if (arg == L"--profile") {
            if (i + 1 >= argc) {
                error = L"--profile needs a file name";
                return false;
            }
            // Takes the next argument as it is, even one that starts with a dash, and moves i so
            // that it is not parsed again.
            o.profileFile = argv[++i];
            continue;
        }
        // A lone "-" must get past this test, since it names standard input as the script.
        if (arg.size() > 1 && arg[0] == L'-' && arg != L"-") {
            error = L"unknown option " + arg;
            return false;
        }
        // A separate flag is needed because an empty script argument is accepted too and would
        // look like none given.
        if (haveScript) {
            error = L"more than one script: " + arg;
            return false;
        }
        out.script = arg;
        haveScript = true;
    }
    return true;
}

}  // namespace host
