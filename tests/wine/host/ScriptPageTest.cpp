// The settings-page commands against the probe's page: created and driven
// control by control, and shown in the system property frame that closes
// itself.
#include "ScriptTestSupport.h"

namespace {

using hosttest::ScriptTest;
using Lines = std::vector<std::wstring>;

// Every test starts with a created probe but without a page; the tests open one themselves.
class ScriptPage : public ScriptTest {
protected:
    // The base class has to be set up first, because createProbe works on what it prepares.
    void SetUp() override {
        ScriptTest::SetUp();
        createProbe();
    }

    // Takes a new dump on each call, so the line shows the control's current state. The prefix
    // before the id is 11 characters long, which is why the tests expect matches at position 11.
    // The space after the id keeps 10 from matching 100.
    std::wstring controlLine(int id) {
        const std::wstring prefix = L"control:   " + std::to_wstring(id) + L" ";
        for (const std::wstring& line : run(L"page-dump"))
            if (line.compare(0, prefix.size(), prefix) == 0) return line;
        // Returns a readable text instead of an empty line, so a failed expectation names the
        // absent control.
        return L"(no control " + std::to_wstring(id) + L")";
    }
};

TEST_F(ScriptPage, CreatingThePageWalksTheFramesSteps) {
    const Lines expected = {
        L"page-create: GetPages S_OK 1 {6A3B2C72-0D4E-4F5A-9B8C-1E2D3F4A5B62}",
        L"page-create: CoCreateInstance S_OK",
        L"page-create: SetPageSite S_OK",
        L"page-create: SetObjects S_OK",
        L"page-create: GetPageInfo S_OK \"Проба\" 240x120",
        L"page-create: Activate S_OK",
        L"page-create: Show S_OK",
    };
    EXPECT_EQ(run(L"page-create"), expected);
    // The page holds one reference to its site while open. After page-close the count must be 0,
    // otherwise the page has leaked it.
    EXPECT_TRUE(contains(run(L"refs"), L"refs page site: 1 held"));
    // Taking the page down mirrors setting it up: it is deactivated first, then loses its objects
    // and its site, and is released last.
    const Lines closed = {
        L"page-close: Deactivate S_OK", L"page-close: SetObjects S_OK", L"page-close: SetPageSite S_OK",
        L"page-close: Release 0",       L"page-close: site refs 0",
    };
    EXPECT_EQ(run(L"page-close"), closed);
}

TEST_F(ScriptPage, TheDumpListsThePageAndItsControlsWithTheirState) {
    // The properties are set before page-create, so the dump shows that the page loads its
    // controls from the component.
    run(L"set Counter 5\nset Mode 1\nset Enabled 1\npage-create");
    const Lines dump = run(L"page-dump");
    // One heading and six windows: the page itself and its controls 100 to 104.
    ASSERT_EQ(dump.size(), 7u);
    EXPECT_EQ(dump[0], L"page-dump: 6 windows");
    // The 24 characters are the 11 of "control: 0 " and the 13 of the class name. The page's own
    // line has one space before the id, its controls' lines have three.
    EXPECT_EQ(dump[1].substr(0, 24), L"control: 0 HostProbePage");
    EXPECT_EQ(controlLine(100).find(L"100 Static \"Счётчик:\""), 11u);
    EXPECT_EQ(controlLine(101).find(L"101 Edit \"5\" at 80,8 100x22 enabled visible"), 11u);
    EXPECT_NE(controlLine(102).find(L"items=[\"Один\",\"Два\",\"Три\"] selection=1"), std::wstring::npos);
    EXPECT_NE(controlLine(103).find(L"103 Button \"Включено\""), std::wstring::npos);
    EXPECT_NE(controlLine(103).find(L"checked=1"), std::wstring::npos);
    // The reset button is a push button, so its line has no check state at all.
    EXPECT_EQ(controlLine(104).find(L"checked="), std::wstring::npos);
}

TEST_F(ScriptPage, UserActionsMakeThePageDirtyAndApplyReachesTheComponent) {
    run(L"page-create");
    // S_FALSE means the page has no unsaved changes, S_OK that it has.
    EXPECT_EQ(one(L"page-dirty"), L"page-dirty: S_FALSE");
    EXPECT_EQ(one(L"page-status"), L"page-status: none");

    EXPECT_EQ(one(L"page-set 101 \"17\""), L"page-set: 101 \"17\"");
    EXPECT_EQ(one(L"page-status"), L"page-status: DIRTY");
    EXPECT_EQ(one(L"page-dirty"), L"page-dirty: S_OK");
    EXPECT_EQ(one(L"page-select 102 2"), L"page-select: 102 selection=2");
    EXPECT_EQ(one(L"page-check 103 1"), L"page-check: 103 checked=1");
    EXPECT_EQ(one(L"page-check 103 1"), L"page-check: 103 checked=1");
    // Reading the status also empties it: the edit's DIRTY was taken above, so these two come from
    // the selection and the first check.
    EXPECT_EQ(one(L"page-status"), L"page-status: DIRTY, DIRTY") << "a check box already checked is not clicked";

    EXPECT_EQ(one(L"page-apply"), L"page-apply: S_OK");
    EXPECT_EQ(one(L"page-status"), L"page-status: CLEAN");
    EXPECT_EQ(one(L"page-dirty"), L"page-dirty: S_FALSE");
    // The properties are read from the component, which proves that Apply passed on all three
    // changes and not just the state of the page.
    EXPECT_EQ(run(L"get Counter\nget Mode\nget Enabled"),
              (Lines{L"get: S_OK VT_I4 17", L"get: S_OK VT_I4 2", L"get: S_OK VT_I4 1"}));

    EXPECT_EQ(one(L"page-click 104"), L"page-click: 104");
    EXPECT_EQ(controlLine(101).find(L"101 Edit \"0\""), 11u) << "the reset button cleared the edit";
    // The click changes only the page, which becomes dirty again until the next Apply.
    EXPECT_EQ(one(L"page-status"), L"page-status: DIRTY");
}

TEST_F(ScriptPage, ActionsOnMissingOrWrongControlsAreErrors) {
    EXPECT_EQ(one(L"page-set 101 x"), L"error: line 1: no page window: page-create first");
    EXPECT_EQ(one(L"page-dirty"), L"error: line 1: no page: page-create first");
    run(L"page-create");
    // The page is open for all of these, which is what makes the last one, a second page-create,
    // an error.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"page-set 999 x", L"error: line 1: no control with id 999"},
        {L"page-select 101 0", L"error: line 1: not a combo or list box"},
        {L"page-select 102 7", L"error: line 1: no item 7 (the list has 3)"},
        {L"page-check 101 1", L"error: line 1: not a check box or radio button"},
        {L"page-check 103 2", L"error: line 1: page-check: state is 0 or 1"},
        {L"page-click 101", L"error: line 1: not a button"},
        {L"page-create", L"error: line 1: a page is open: page-close first"},
    };
    for (const auto& c : cases) EXPECT_EQ(one(c.first), c.second) << host::toUtf8(c.first);
    EXPECT_EQ(one(L"page-status"), L"page-status: none") << "refused actions reached no control";
}

TEST_F(ScriptPage, ReleasingTheComponentClosesAnOpenPageFirst) {
    run(L"page-create\nshutdown");
    const Lines lines = run(L"release");
    // Closing the page alone gives five lines, and the line of the release follows them.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], L"page-close: Deactivate S_OK");
    // A count of 0 means that closing the page first gave back its references to the component.
    EXPECT_EQ(lines.back(), L"release ILanguageExtension: 0");
}

TEST_F(ScriptPage, ThePropertyFrameClosesItselfAfterTheGivenTime) {
    // The frame is modal, so without the timer this call would wait for a user.
    const Lines cancelled = run(L"page-open 300");
    ASSERT_EQ(cancelled.size(), 2u);
    EXPECT_EQ(cancelled[0], L"page-open: GetPages S_OK 1 {6A3B2C72-0D4E-4F5A-9B8C-1E2D3F4A5B62}");
    EXPECT_EQ(cancelled[1], L"page-open: S_OK closed by timer");
    EXPECT_EQ(run(L"page-open 300 ok").back(), L"page-open: S_OK closed by timer");
    // Nothing was edited in the frame, so the property keeps its initial 0 after both ways of
    // closing.
    EXPECT_EQ(one(L"get Counter"), L"get: S_OK VT_I4 0");
}

}  // namespace
