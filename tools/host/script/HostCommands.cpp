// Commands about the host's own side: time passing, what the services
// recorded, the references they hold, the profile store.
#include <windows.h>

#include <cstdint>

#include "frame/com/AddInLib.h"
#include "tools/host/lib/HResultText.h"
#include "tools/host/lib/MessagePump.h"
#include "tools/host/lib/QuotedText.h"
#include "tools/host/lib/VariantText.h"
#include "tools/host/script/ScriptRunner.h"

namespace host {
namespace {

// In milliseconds, so ten minutes; pump and sleep share this ceiling through milliseconds().
constexpr long kLongestWait = 600000;

// The range is checked while the number is still a signed long. Cast first, -1 would become
// 4294967295, which Win32 waits treat as INFINITE. Both ends are allowed: 0 and 600000 pass,
// 600001 throws.
DWORD milliseconds(const Arguments& a, size_t i) {
    const long ms = a.number(i, L"MS");
    if (ms < 0 || ms > kLongestWait) throw ScriptError{L"MS must be 0.." + std::to_wstring(kLongestWait)};
    return static_cast<DWORD>(ms);
}

}  // namespace

void ScriptRunner::pump(const Arguments& a) {
    a.expect(1, 1, L"MS");
    const DWORD ms = milliseconds(a, 0);
    const PumpResult r = pumpMessages(ms);
    say(L"pump: " + std::to_wstring(ms) + L" ms" + (r.quitSeen ? L" (WM_QUIT seen)" : L""));
}

void ScriptRunner::sleep(const Arguments& a) {
    a.expect(1, 1, L"MS");
    const DWORD ms = milliseconds(a, 0);
    // Blocks the thread without dispatching window messages, so whatever is posted to its windows
    // meanwhile stays queued. Use pump when the messages have to be handled during the wait.
    Sleep(ms);
    say(L"sleep: " + std::to_wstring(ms) + L" ms");
}

// Another program (a test) says when to go on by making the file: the loop
// runs meanwhile, so the component's timers keep ticking.
void ScriptRunner::waitFile(const Arguments& a) {
    a.expect(1, 2, L"PATH [MS]");
    const std::wstring path = a.text(0);
    const DWORD limit = a.size() > 1 ? milliseconds(a, 1) : 60000;
    const DWORD start = GetTickCount();
    for (;;) {
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            say(L"wait-file: found");
            return;
        }
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= limit) break;
        pumpMessages(limit - elapsed < 50 ? limit - elapsed : 50);
    }
    say(L"wait-file: not found in " + std::to_wstring(limit) + L" ms");
}

void ScriptRunner::echoText(const Arguments& a) {
    std::wstring text;
    // Joins the words with single spaces, so the spacing between words in the script line is not
    // kept. With no words the answer is just the prefix.
    for (size_t i = 0; i < a.size(); ++i) text += (i ? L" " : L"") + a.text(i);
    say(L"echo: " + text);
}

// What the process holds, for long runs that must stay flat: the value a new
// handle gets (the lowest free slot of the handle table, so it climbs only
// while handles leak), the private memory committed and the mapped views.
void ScriptRunner::processUse(const Arguments& a) {
    a.expect(0, 0, L"");
    HANDLE probe = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const auto slot = reinterpret_cast<std::uintptr_t>(probe);
    if (probe != nullptr) CloseHandle(probe);
    std::uint64_t committed = 0, mapped = 0;
    MEMORY_BASIC_INFORMATION m{};
    for (const char* at = nullptr; VirtualQuery(at, &m, sizeof m) == sizeof m;) {
        if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE) committed += m.RegionSize;
        if (m.State == MEM_COMMIT && m.Type == MEM_MAPPED) mapped += m.RegionSize;
        const char* next = static_cast<const char*>(m.BaseAddress) + m.RegionSize;
        if (next <= at) break;
        at = next;
    }
    say(L"process: next handle " + std::to_wstring(slot) + L", private memory " + std::to_wstring(committed / 1024) +
        L" KiB, mapped " + std::to_wstring(mapped / 1024) + L" KiB");
}

void ScriptRunner::events(const Arguments& a) {
    a.expect(0, 0, L"");
    // A local copy, taken before the clear, because the loop below still needs the records. Each
    // events command therefore reports what arrived since the previous one.
    const std::vector<EventRecord> recorded = connection_->events();
    connection_->clearEvents();
    say(L"events: " + std::to_wstring(recorded.size()));
    for (const EventRecord& e : recorded)
        say(L"event: " + quote(e.source) + L" " + quote(e.name) + L" " + quote(e.data));
}

void ScriptRunner::errors(const Arguments& a) {
    a.expect(0, 0, L"");
    // Copied before clearErrors for the same reason as in events(): the loop runs after the
    // connection's list has been emptied.
    const std::vector<ErrorRecord> recorded = connection_->errors();
    connection_->clearErrors();
    say(L"errors: " + std::to_wstring(recorded.size()));
    for (const ErrorRecord& e : recorded)
        say(L"error-log: " + quote(e.property) + L" " + formatHResult(e.code) + L" " + quote(e.description) + L" " +
            quote(e.source));
    for (const std::wstring& call : connection_->unexpectedCalls()) say(L"unexpected call: " + call);
}

void ScriptRunner::refs(const Arguments& a) {
    a.expect(0, 0, L"");
    struct Named {
        const wchar_t* name;
        const IID* iid;
    };
    // Pairs the label printed in the transcript with the interface whose counts are asked for. The
    // "connection" row is counted under IID_IDispatch.
    const Named services[] = {
        {L"connection", &addin::IID_IDispatch},        {L"IErrorLog", &addin::IID_IErrorLog},
        {L"IAsyncEvent", &addin::IID_IAsyncEvent},     {L"IPropertyProfile", &addin::IID_IPropertyProfile},
        {L"IStatusLine", &addin::IID_IStatusLine},     {L"IExtWndsSupport", &addin::IID_IExtWndsSupport},
    };
    for (const Named& s : services)
        say(std::wstring(L"refs ") + s.name + L": " + std::to_wstring(connection_->outstandingRefs(*s.iid)) +
            L" held, " + std::to_wstring(connection_->queryCount(*s.iid)) + L" queried");
    // The runner itself holds one reference, from the constructor until the destructor, and that
    // one is left out: refs() of 3 prints as 2 held.
    say(L"refs disp: " + std::to_wstring(someObject_->refs() - 1) + L" held");
    // A site exists only from page-create until closePage, so the line is absent at other times.
    if (page_.site) say(L"refs page site: " + std::to_wstring(page_.site->pageRefs()) + L" held");
}

void ScriptRunner::profileDump(const Arguments& a) {
    a.expect(0, 0, L"");
    ProfileStore& store = connection_->profile();
    const std::vector<ProfileStore::Entry> entries = store.entries();
    say(L"profile-dump: " + std::to_wstring(entries.size()) + L" values" +
        (store.file().empty() ? L"" : L" in " + quote(store.file())));
    for (const ProfileStore::Entry& e : entries)
        say(L"value: " + quote(e.profile) + L" " + quote(e.key) + L" = " + formatVariant(*e.value.get()));
    for (const std::wstring& p : connection_->openedProfiles()) say(L"opened: " + quote(p));
    for (const std::wstring& p : store.loadProblems()) say(L"problem: " + p);
    if (!store.lastSaveSucceeded()) say(L"problem: the last write of the file failed");
}

void ScriptRunner::profileSet(const Arguments& a) {
    a.expect(3, 3, L"PROFILE KEY VALUE");
    // set and call pass someObject_ here; this command passes nullptr, so the dummy object is not
    // offered as a value for the store.
    const Variant value = a.value(2, nullptr);
    // A false result means the store refused the value. It is raised as a ScriptError, so runLine
    // counts it as a failed line.
    if (!connection_->profile().set(a.text(0), a.text(1), value.get()))
        throw ScriptError{L"the store does not keep " + formatVarType(value.type())};
    say(L"profile-set: " + quote(a.text(0)) + L" " + quote(a.text(1)) + L" = " + formatVariant(*value.get()));
}

void ScriptRunner::profileErase(const Arguments& a) {
    a.expect(2, 2, L"PROFILE KEY");
    // A key that is not there is an ordinary answer, "missing", and does not count as a script
    // error.
    const bool erased = connection_->profile().erase(a.text(0), a.text(1));
    say(L"profile-erase: " + std::wstring(erased ? L"erased" : L"missing"));
}

void ScriptRunner::profileClear(const Arguments& a) {
    a.expect(0, 0, L"");
    connection_->profile().clear();
    say(L"profile-clear: done");
}

}  // namespace host
