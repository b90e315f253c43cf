#include "tools/host/script/ScriptRunner.h"

#include <exception>

#include "tools/host/lib/Utf8.h"
#include "tools/host/script/Tokenizer.h"

namespace host {

const ScriptRunner::Command ScriptRunner::kCommands[] = {
    {L"create", &ScriptRunner::create},
    {L"create-dll", &ScriptRunner::createDll},
    {L"init", &ScriptRunner::init},
    {L"info", &ScriptRunner::info},
    {L"name", &ScriptRunner::extensionName},
    {L"shutdown", &ScriptRunner::shutdown},
    {L"release", &ScriptRunner::release},
    {L"props", &ScriptRunner::listProperties},
    {L"methods", &ScriptRunner::listMethods},
    {L"find-prop", &ScriptRunner::findProperty},
    {L"find-method", &ScriptRunner::findMethod},
    {L"name-of", &ScriptRunner::nameOf},
    {L"readable", &ScriptRunner::readable},
    {L"writable", &ScriptRunner::writable},
    {L"params", &ScriptRunner::parameterCount},
    {L"has-return", &ScriptRunner::hasReturn},
    {L"default", &ScriptRunner::parameterDefault},
    {L"get", &ScriptRunner::getProperty},
    {L"set", &ScriptRunner::setProperty},
    {L"proc", &ScriptRunner::procedure},
    {L"func", &ScriptRunner::function},
    {L"pump", &ScriptRunner::pump},
    {L"sleep", &ScriptRunner::sleep},
    {L"wait-file", &ScriptRunner::waitFile},
    {L"echo", &ScriptRunner::echoText},
    {L"events", &ScriptRunner::events},
    {L"errors", &ScriptRunner::errors},
    {L"refs", &ScriptRunner::refs},
    {L"process", &ScriptRunner::processUse},
    {L"profile-dump", &ScriptRunner::profileDump},
    {L"profile-set", &ScriptRunner::profileSet},
    {L"profile-erase", &ScriptRunner::profileErase},
    {L"profile-clear", &ScriptRunner::profileClear},
    {L"page-open", &ScriptRunner::pageOpen},
    {L"page-create", &ScriptRunner::pageCreate},
    {L"page-dump", &ScriptRunner::pageDump},
    {L"page-set", &ScriptRunner::pageSet},
    {L"page-select", &ScriptRunner::pageSelect},
    {L"page-check", &ScriptRunner::pageCheck},
    {L"page-click", &ScriptRunner::pageClick},
    {L"page-dirty", &ScriptRunner::pageDirty},
    {L"page-status", &ScriptRunner::pageStatus},
    {L"page-apply", &ScriptRunner::pageApply},
    {L"page-close", &ScriptRunner::pageClose},
    {L"on-window", &ScriptRunner::onWindow},
    {L"on-window-wait", &ScriptRunner::onWindowWait},
};

ScriptRunner::ScriptRunner(const HostOptions& options, ScriptOutput& out)
    : out_(out), connection_(HostConnection::create(options)), someObject_(DummyDispatch::create()) {}

// The page goes before the component, whose object it was given, and both go before the connection
// and the dummy object, which they may still use. The catch keeps an exception from leaving the
// destructor, which would end the process.
ScriptRunner::~ScriptRunner() {
    try {
        closePage(true);
        releaseComponent(true);
    } catch (...) {
    }
    connection_->dispatch()->Release();
    someObject_->Release();
}

void ScriptRunner::runScript(const std::wstring& text) {
    size_t start = 0;
    int number = 1;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        // Blank and comment lines are counted too, so the number matches the line in the script. A
        // final newline adds no extra line.
        runLine(text.substr(start, end - start), number++);
        start = end + 1;
    }
}

void ScriptRunner::runLine(const std::wstring& rawLine, int lineNumber) {
    std::wstring line = rawLine;
    while (!line.empty() && (line.back() == L'\r' || line.back() == L' ' || line.back() == L'\t')) line.pop_back();
    size_t first = line.find_first_not_of(L" \t");
    // Done before the test for blank lines and comments, so even those give pending window reports
    // a chance to appear.
    flushWindowReports();
    if (first == std::wstring::npos || line[first] == L'#') return;
    line.erase(0, first);
    if (echo_) say(L"> " + line);
    // A line number of 0 or less leaves the number out of the message.
    const std::wstring where = lineNumber > 0 ? L"error: line " + std::to_wstring(lineNumber) + L": " : L"error: ";
    try {
        std::vector<std::wstring> words;
        std::wstring error;
        if (!splitWords(line, words, error)) throw ScriptError{error};
        const std::wstring name = words.front();
        words.erase(words.begin());
        for (const Command& c : kCommands) {
            if (name == c.name) {
                (this->*c.handler)(Arguments(name, words));
                return;
            }
        }
        throw ScriptError{L"unknown command: " + name};
    } catch (const ScriptError& e) {
        ++errors_;
        say(where + e.message);
    } catch (const std::exception& e) {
        ++errors_;
        say(where + fromUtf8(e.what()));
    } catch (...) {
        ++errors_;
        say(where + L"unexpected failure");
    }
}

}  // namespace host
