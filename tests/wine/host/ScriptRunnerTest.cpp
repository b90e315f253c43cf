// The script runner driving the probe component: every command's answer,
// typed values going in and out, and a failing line never stopping a script.
#include "ScriptTestSupport.h"

#include "probe/ProbeIds.h"
#include "tools/host/lib/ComponentFactory.h"
#include "tools/host/lib/QuotedText.h"
#include "tools/host/script/Tokenizer.h"

namespace {

using hosttest::ScriptTest;
using Lines = std::vector<std::wstring>;

// Gives the script runner lines of text and compares the lines it prints with the exact answers
// expected, with the probe component on the other side. Most tests create the probe first, then
// send commands with run, which returns all printed lines, or one, for a single answer. Within a
// test the runner keeps its component, property values, events and profile from call to call,
// while line numbers in errors start at 1 again each time. Tests that need other host options call
// start with them before creating the component. The splitter that cuts lines into words is tested
// here by itself, without a runner.
TEST(Tokenizer, WordsSplitAtBlanksAndQuotedPartsStayWhole) {
    const std::pair<const wchar_t*, Lines> cases[] = {
        {L"get Counter", {L"get", L"Counter"}},
        {L"  set\tValue   i4:5  ", {L"set", L"Value", L"i4:5"}},
        {L"set Value str:\"два слова\"", {L"set", L"Value", L"str:\"два слова\""}},
        {L"echo \"a \\\" b\" c", {L"echo", L"\"a \\\" b\"", L"c"}},
        {L"x \"\"", {L"x", L"\"\""}},
        {L"", {}},
    };
    for (const auto& c : cases) {
        Lines words;
        std::wstring error;
        ASSERT_TRUE(host::splitWords(c.first, words, error)) << host::toUtf8(c.first);
        EXPECT_EQ(words, c.second) << host::toUtf8(c.first);
    }
    Lines words;
    std::wstring error;
    EXPECT_FALSE(host::splitWords(L"echo \"open", words, error));
    EXPECT_EQ(error, L"missing closing quote");
}

TEST_F(ScriptTest, TheComponentsLifeAsTheHostLeadsIt) {
    const Lines lines = run(L"create AddIn.HostProbe\ninit\ninfo\nname\nshutdown\nrelease");
    // Create takes one reference and queries three more interfaces, so release counts down from 3
    // to 0. The 0 shows that nothing else still holds the component.
    const Lines expected = {
        L"create: S_OK",
        L"query IComponentInit: S_OK",
        L"query ILanguageExtension: S_OK",
        L"query ISpecifyPropertyPages: S_OK",
        L"init: S_OK",
        L"info: S_OK VT_BSTR \"2000\"",
        L"name: S_OK \"HostProbe\"",
        L"shutdown: S_OK",
        L"release ISpecifyPropertyPages: 3",
        L"release IComponentInit: 2",
        L"release IUnknown: 1",
        L"release ILanguageExtension: 0",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(runner->errorCount(), 0);
    // Checked after the release: the component must have given back the connection and the event
    // service it got at init.
    EXPECT_EQ(runner->connection().connectionRefs(), 0);
    EXPECT_EQ(runner->connection().outstandingRefs(addin::IID_IAsyncEvent), 0);
}

TEST_F(ScriptTest, ACreateFailureNamesTheStep) {
    EXPECT_EQ(one(L"create AddIn.NoSuchThing"), L"create: CLSIDFromProgID CO_E_CLASSSTRING");
    // A failed create leaves no component behind, so init is refused by the runner itself and the
    // answer is a numbered script error, not an HRESULT.
    EXPECT_EQ(one(L"init"), L"error: line 1: no IComponentInit: create a component first");
}

TEST_F(ScriptTest, ACreatedFromDllComponentReportsWhetherItsDllCanUnload) {
    // Takes the DLL's path and a CLSID instead of a ProgID. The path is quoted so that blanks and
    // backslashes survive the word splitting.
    const std::wstring script = L"create-dll " + host::quote(hosttest::probeDllPath()) + L" " +
                                host::formatGuid(probe::kComponentClsid) + L"\ninit\nshutdown\nrelease";
    const Lines lines = run(script);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), L"create-dll: S_OK");
    // S_OK means that the DLL counts no live objects or locks, so this also fails if the component
    // leaks a reference to itself.
    EXPECT_EQ(lines.back(), L"release: DllCanUnloadNow S_OK");
    // Only the first 24 characters are compared, up to and including the blank after LoadLibrary;
    // the rest describes the failure.
    EXPECT_EQ(one(L"create-dll nowhere.dll {6A3B2C71-0D4E-4F5A-9B8C-1E2D3F4A5B61}").substr(0, 24),
              L"create-dll: LoadLibrary ");
    // The answer is about the CLSID although x.dll is no real DLL either, so the CLSID is checked
    // before anything is loaded.
    EXPECT_EQ(one(L"create-dll x.dll not-a-guid"), L"error: line 1: not a CLSID: not-a-guid");
}

TEST_F(ScriptTest, ListingsShowBothNamesAndEveryFlag) {
    createProbe();
    const Lines props = run(L"props");
    // One heading line and five properties. The heading shifts the indexes by one, so props[3] is
    // property 2.
    ASSERT_EQ(props.size(), 6u);
    EXPECT_EQ(props[0], L"props: S_OK 5");
    EXPECT_EQ(props[1], L"prop 0: \"Counter\" \"Счётчик\" readable=1 writable=1");
    EXPECT_EQ(props[3], L"prop 2: \"HasWindow\" \"ЕстьОкно\" readable=1 writable=0");
    const Lines methods = run(L"methods");
    ASSERT_EQ(methods.size(), 8u);
    EXPECT_EQ(methods[0], L"methods: S_OK 7");
    EXPECT_EQ(methods[2], L"method 1: \"Swap\" \"Обменять\" params=2 return=0");
    EXPECT_EQ(methods[3], L"method 2: \"Sum\" \"Сумма\" params=2 return=1");
    EXPECT_EQ(methods[7], L"method 6: \"Ask\" \"Спросить\" params=2 return=1");
}

TEST_F(ScriptTest, LookupsAndNamesAnswerAsTheComponentDoes) {
    createProbe();
    // Lookups accept either language's name but are case-sensitive: Counter is found, counter is
    // not. Commands that take a member look a name up first and report a failed lookup as such,
    // while #N goes straight to the component, so #42 brings back the component's own
    // E_INVALIDARG.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"find-prop Счётчик", L"find-prop: S_OK 0"},
        {L"find-prop Counter", L"find-prop: S_OK 0"},
        {L"find-prop counter", L"find-prop: S_FALSE -1"},
        {L"find-prop null", L"find-prop: S_FALSE -1"},
        {L"find-prop \"\"", L"find-prop: S_FALSE -1"},
        {L"find-prop \"Значение\"", L"find-prop: S_OK 1"},
        {L"find-method Сумма", L"find-method: S_OK 2"},
        {L"find-method Sum", L"find-method: S_OK 2"},
        {L"find-method Nope", L"find-method: S_FALSE -1"},
        {L"name-of prop 0 1", L"name-of: S_OK \"Счётчик\""},
        {L"name-of method 3 0", L"name-of: S_OK \"StartTimer\""},
        {L"name-of method 9 0", L"name-of: E_INVALIDARG null"},
        {L"readable HasWindow", L"readable: S_OK 1"},
        {L"writable HasWindow", L"writable: S_OK 0"},
        {L"writable #1", L"writable: S_OK 1"},
        {L"params Sum", L"params: S_OK 2"},
        {L"params ArgCount", L"params: S_OK 0"},
        {L"has-return Swap", L"has-return: S_OK 0"},
        {L"has-return #2", L"has-return: S_OK 1"},
        {L"default Sum 1", L"default: S_OK VT_I4 10"},
        {L"default Sum 0", L"default: S_FALSE VT_EMPTY"},
        {L"readable Nope", L"readable: lookup \"Nope\" S_FALSE -1"},
        {L"readable #42", L"readable: E_INVALIDARG unset"},
    };
    for (const auto& c : cases) EXPECT_EQ(one(c.first), c.second) << host::toUtf8(c.first);
}

TEST_F(ScriptTest, TypedValuesGoInAndComeBackWithTheirTypes) {
    createProbe();
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"i4:5", L"VT_I4 5"},
        {L"r8:1.5", L"VT_R8 1.5"},
        {L"str:\"текст \\\"в кавычках\\\"\"", L"VT_BSTR \"текст \\\"в кавычках\\\"\""},
        {L"bool:1", L"VT_BOOL true"},
        {L"empty", L"VT_EMPTY"},
        {L"null", L"VT_NULL"},
        {L"nan", L"VT_R8 nan"},
        {L"inf", L"VT_R8 inf"},
        {L"cy:1.25", L"VT_CY 1.25"},
        {L"date:2024-01-31T12:00:00", L"VT_DATE 2024-01-31 12:00:00"},
        {L"array:2", L"VT_ARRAY|VT_VARIANT [2] {VT_EMPTY, VT_EMPTY}"},
        {L"disp", L"VT_DISPATCH object"},
        {L"error:0x80020004", L"VT_ERROR DISP_E_PARAMNOTFOUND"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(host::toUtf8(c.first));
        // Value keeps the type it was given, so each row must come back as the same type, whatever
        // the row before had stored.
        EXPECT_EQ(one(std::wstring(L"set Value ") + c.first), L"set: S_OK");
        EXPECT_EQ(one(L"get Value"), std::wstring(L"get: S_OK ") + c.second);
    }
}

TEST_F(ScriptTest, PropertyAnswersIncludingRefusals) {
    createProbe();
    // The rows build on each other: the 42 read by name was set in the row before, and the 7 read
    // by number came from a string. Counter converts what it is given to VT_I4, so "7" is accepted
    // and "abc" is a type mismatch that leaves the script running.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"set Счётчик 42", L"set: S_OK"},
        {L"get Counter", L"get: S_OK VT_I4 42"},
        {L"set Counter str:\"7\"", L"set: S_OK"},
        {L"get #0", L"get: S_OK VT_I4 7"},
        {L"set Counter str:\"abc\"", L"set: DISP_E_TYPEMISMATCH"},
        {L"set HasWindow 1", L"set: E_FAIL"},
        {L"get HasWindow", L"get: S_OK VT_I4 1"},
        {L"set Counter nullptr", L"set: E_POINTER"},
        {L"get #99", L"get: E_INVALIDARG VT_EMPTY"},
        {L"get Nothing", L"get: lookup \"Nothing\" S_FALSE -1"},
    };
    for (const auto& c : cases) EXPECT_EQ(one(c.first), c.second) << host::toUtf8(c.first);
}

TEST_F(ScriptTest, CallsShowTheResultAndEveryArgumentTheComponentChanged) {
    createProbe();
    EXPECT_EQ(run(L"func Sum i4:2 i4:3"), Lines{L"func: S_OK VT_I4 5"});
    // A bare number is taken as an integer and the component converts the string, so 2 and "40"
    // add up to 42.
    EXPECT_EQ(run(L"func Сумма 2 str:\"40\""), Lines{L"func: S_OK VT_I4 42"});
    // Only arguments whose value changed get a line, with the old and the new value. The calls to
    // Sum above print none.
    const Lines swapped = {L"proc: S_OK", L"arg 0: VT_I4 1 -> VT_BSTR \"два\"", L"arg 1: VT_BSTR \"два\" -> VT_I4 1"};
    EXPECT_EQ(run(L"proc Swap i4:1 str:\"два\""), swapped);
    // ArgCount tells apart the ways of passing nothing: no arguments give 0, a null array -1 and a
    // null pointer -2. An empty value is still an argument and counts as 1. Sum has a return value
    // and two parameters, so calling it as a procedure or with one argument is refused.
    const std::pair<const wchar_t*, const wchar_t*> counts[] = {
        {L"func ArgCount", L"func: S_OK VT_I4 0"},
        {L"func ArgCount nullarray", L"func: S_OK VT_I4 -1"},
        {L"func ArgCount nullptr", L"func: S_OK VT_I4 -2"},
        {L"func ArgCount 1 2 3", L"func: S_OK VT_I4 3"},
        {L"func #4 empty", L"func: S_OK VT_I4 1"},
        {L"proc Sum 1 2", L"proc: E_INVALIDARG"},
        {L"func Sum 1", L"func: E_INVALIDARG VT_EMPTY"},
        {L"proc Nope 1", L"proc: lookup \"Nope\" S_FALSE -1"},
    };
    for (const auto& c : counts) EXPECT_EQ(one(c.first), c.second) << host::toUtf8(c.first);
}

TEST_F(ScriptTest, PostedEventsArePrintedOnceEach) {
    createProbe();
    EXPECT_EQ(one(L"proc Послать str:\"Нажатие клавиши\" str:\"F1\""), L"proc: S_OK");
    EXPECT_EQ(run(L"events"), (Lines{L"events: 1", L"event: \"HostProbe\" \"Нажатие клавиши\" \"F1\""}));
    // Printing the events also removes them, so the second listing is empty.
    EXPECT_EQ(run(L"events"), Lines{L"events: 0"});
}

TEST_F(ScriptTest, WhenTheHostRefusesEventsTheComponentSeesTheFailure) {
    host::HostOptions options;
    options.failPostEvent = true;
    start(options);
    createProbe();
    EXPECT_EQ(one(L"proc Post str:a str:b"), L"proc: E_FAIL");
    // The refused event must not be queued either.
    EXPECT_EQ(run(L"events"), Lines{L"events: 0"});
}

TEST_F(ScriptTest, PumpingMessagesLetsTheComponentsTimerFire) {
    createProbe();
    EXPECT_EQ(one(L"proc StartTimer 10"), L"proc: S_OK");
    // The timer needs its messages dispatched, and nothing has pumped since it was started.
    EXPECT_EQ(run(L"events"), Lines{L"events: 0"}) << "no messages were processed yet";
    EXPECT_EQ(one(L"pump 1500"), L"pump: 1500 ms");
    // 1500 ms leave room for 150 periods of 10 ms, yet there is one Tick: the probe's timer fires
    // once per StartTimer.
    EXPECT_EQ(run(L"events"), (Lines{L"events: 1", L"event: \"HostProbe\" \"Tick\" \"\""}));
}

// wait-file pumps messages until another program makes the file, or gives up.
TEST_F(ScriptTest, WaitFileGoesOnWhenTheFileIsThereAndPumpsMeanwhile) {
    wchar_t dir[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, dir), 0u);
    // The process id keeps test programs running at the same time from using the same file.
    const std::wstring path = std::wstring(dir) + L"zv-wait-file-" + std::to_wstring(GetCurrentProcessId());
    DeleteFileW(path.c_str());
    std::wstring quoted;
    // A backslash is an escape character inside quotes, so each one in the path is doubled: C:\a
    // becomes C:\\a.
    for (wchar_t c : path) quoted += c == L'\\' ? std::wstring(L"\\\\") : std::wstring(1, c);
    createProbe();
    EXPECT_EQ(one(L"proc StartTimer 10"), L"proc: S_OK");
    const DWORD start = GetTickCount();
    EXPECT_EQ(one(L"wait-file \"" + quoted + L"\" 300"), L"wait-file: not found in 300 ms");
    // GetTickCount moves in steps of some milliseconds, so a full wait of 300 can measure slightly
    // less. The unsigned subtraction stays right even if the counter wraps in between.
    EXPECT_GE(GetTickCount() - start, 290u);
    EXPECT_EQ(run(L"events"), (Lines{L"events: 1", L"event: \"HostProbe\" \"Tick\" \"\""})) << "the loop ran";
    // CREATE_NEW fails if the file exists, which confirms that the wait before was right not to
    // find it.
    HANDLE made = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    CloseHandle(made);
    // No time limit is given here, but the file is already there, so the answer does not depend on
    // the default.
    EXPECT_EQ(one(L"wait-file \"" + quoted + L"\""), L"wait-file: found");
    DeleteFileW(path.c_str());
    EXPECT_EQ(one(L"wait-file"), L"error: line 1: usage: wait-file PATH [MS]");
}

TEST_F(ScriptTest, TheProfileFeedsInitAndKeepsWhatShutdownWrites) {
    // The value has to be in the profile before the component is created, because init is where
    // the probe reads it.
    EXPECT_EQ(one(L"profile-set \"Host Probe\" Counter i4:41"), L"profile-set: \"Host Probe\" \"Counter\" = VT_I4 41");
    createProbe();
    EXPECT_EQ(one(L"get Counter"), L"get: S_OK VT_I4 41");
    // Setting the property does not need to touch the profile; the dump after shutdown must show
    // 42 in place of 41, still as one value.
    run(L"set Counter 42\nshutdown");
    const Lines dump = run(L"profile-dump");
    const Lines expected = {L"profile-dump: 1 values", L"value: \"Host Probe\" \"Counter\" = VT_I4 42",
                            L"opened: \"Host Probe\""};
    EXPECT_EQ(dump, expected);
    EXPECT_EQ(one(L"profile-erase \"Host Probe\" Counter"), L"profile-erase: erased");
    EXPECT_EQ(one(L"profile-erase \"Host Probe\" Counter"), L"profile-erase: missing");
    // An object cannot be stored as a profile value, so the disp that works for a property is
    // refused here.
    EXPECT_EQ(one(L"profile-set P k disp"), L"error: line 1: no object to pass as disp");
}

TEST_F(ScriptTest, FailingProfileReadsMakeTheProbesInitFail) {
    host::HostOptions options;
    options.failProfileReads = true;
    start(options);
    // Init is sent separately from create so that its own answer can be compared.
    run(L"create AddIn.HostProbe");
    EXPECT_EQ(one(L"init"), L"init: E_FAIL");
}

TEST_F(ScriptTest, WithheldServicesShowInTheComponentAndInRefs) {
    host::HostOptions options;
    options.offerWndsSupport = false;
    options.offerErrorLog = false;
    start(options);
    createProbe();
    EXPECT_EQ(one(L"get HasWindow"), L"get: S_OK VT_I4 0");
    EXPECT_EQ(one(L"proc Complain str:x"), L"proc: E_FAIL");
    // A refused request is not counted as queried, so a withheld service shows 0 and 0. The event
    // service, still offered, shows the normal counts.
    const Lines refs = run(L"refs");
    EXPECT_TRUE(contains(refs, L"refs IErrorLog: 0 held, 0 queried"));
    EXPECT_TRUE(contains(refs, L"refs IExtWndsSupport: 0 held, 0 queried"));
    EXPECT_TRUE(contains(refs, L"refs IAsyncEvent: 1 held, 1 queried"));
}

TEST_F(ScriptTest, RefsFollowWhatTheComponentHolds) {
    createProbe();
    const Lines held = run(L"refs");
    // Held is the number of references the component has now, queried the number of times it
    // asked. After shutdown the first falls to 0 while the second stays at 1.
    const Lines expected = {
        L"refs connection: 1 held, 0 queried",  L"refs IErrorLog: 1 held, 1 queried",
        L"refs IAsyncEvent: 1 held, 1 queried", L"refs IPropertyProfile: 1 held, 1 queried",
        L"refs IStatusLine: 1 held, 1 queried", L"refs IExtWndsSupport: 1 held, 1 queried",
        L"refs disp: 0 held",
    };
    EXPECT_EQ(held, expected);
    run(L"set Value disp");
    EXPECT_TRUE(contains(run(L"refs"), L"refs disp: 1 held")) << "the component keeps the object it was given";
    // Storing 1 replaces the object in Value, which gives up that reference; shutdown then gives
    // up the services.
    run(L"set Value 1\nshutdown");
    const Lines released = run(L"refs");
    EXPECT_TRUE(contains(released, L"refs disp: 0 held"));
    EXPECT_TRUE(contains(released, L"refs connection: 0 held, 0 queried"));
    EXPECT_TRUE(contains(released, L"refs IStatusLine: 0 held, 1 queried"));
}

TEST_F(ScriptTest, ErrorLogEntriesArePrinted) {
    createProbe();
    EXPECT_EQ(one(L"proc Пожаловаться str:\"Плохо дело\""), L"proc: S_OK");
    EXPECT_EQ(run(L"errors"), (Lines{L"errors: 1", L"error-log: \"Complain\" E_FAIL \"Плохо дело\" \"HostProbe\""}));
    // As with events, printing the entries empties the log.
    EXPECT_EQ(run(L"errors"), Lines{L"errors: 0"});
}

TEST_F(ScriptTest, AFailingLineIsReportedAndTheScriptGoesOn) {
    createProbe();
    // Seven bad lines of different kinds and one good one: an unknown command, a bad value, an
    // open quote, a second create, missing or wrong words, and a number out of range. The refused
    // create leaves the first component in place, so the last line still reads its Counter.
    const Lines lines = run(L"frobnicate 1\n"
                            L"set Value i4:x\n"
                            L"echo \"open\n"
                            L"create AddIn.HostProbe\n"
                            L"get\n"
                            L"name-of thing 0 0\n"
                            L"pump -1\n"
                            L"get Counter");
    const Lines expected = {
        L"error: line 1: unknown command: frobnicate",
        L"error: line 2: not a valid i4: x",
        L"error: line 3: missing closing quote",
        L"error: line 4: a component is already held: release it first",
        L"error: line 5: usage: get PROP",
        L"error: line 6: name-of: first word is prop or method",
        L"error: line 7: MS must be 0..600000",
        L"get: S_OK VT_I4 0",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(runner->errorCount(), 7);
}

TEST_F(ScriptTest, CommentsAndBlankLinesAreSkippedAndEchoShowsEachCommand) {
    runner->setEcho(true);
    // Comments count as such even when indented, and a line may end in a carriage return. The
    // echoed command keeps its quotes as typed, while the answer of echo prints the words without
    // them.
    const Lines lines = run(L"# a comment\n\n   \n  # indented comment\r\necho \"привет\" мир\r\n");
    EXPECT_EQ(lines, (Lines{L"> echo \"привет\" мир", L"echo: привет мир"}));
}

}  // namespace
