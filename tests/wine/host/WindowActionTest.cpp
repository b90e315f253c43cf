// on-window: an action armed before a call presses a button of the modal
// message box the call shows (the probe's Ask), or closes it, and the report
// comes out beside the call; actions run in the order armed; a window that
// never comes, or lacks the button, is reported when the time is up.
#include "ScriptTestSupport.h"

#include "tools/host/lib/WindowWatcher.h"

namespace {

using hosttest::ScriptTest;
using Lines = std::vector<std::wstring>;

TEST(WindowMatching, CaptionsCompareWithoutOuterBlanksAndAStarMatchesTheStart) {
    const struct {
        const wchar_t* pattern;
        const wchar_t* caption;
        bool matches;
    } cases[] = {
        {L"Информация", L"Информация ", true},   // the wait dialog's caption ends in a blank
        {L" Информация ", L"Информация", true},
        {L"Информация", L"информация", false},  // letter case counts in captions
        {L"Инфо*", L"Информация ", true},
        {L"Инфо *", L"Информация", true},
        {L"Инфо*", L"Ошибка", false},
        {L"*", L"anything", true},
        {L"Ошибка", L"Ошибка записи", false},
        {L"", L"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::captionMatches(c.pattern, c.caption), c.matches)
            << host::toUtf8(c.pattern) << " / " << host::toUtf8(c.caption);
}

TEST(WindowMatching, ButtonLabelsLoseTheirAccessKeyMarks) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"&OK", L"OK"}, {L"Отм&ена", L"Отмена"}, {L"R&&D", L"R&D"}, {L"Save &&& go", L"Save & go"},
        {L"plain", L"plain"}, {L"&", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(host::buttonLabel(c.first), c.second) << host::toUtf8(c.first);
}

class WindowActionTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        createProbe();
    }

    // The lines of one call of the probe's message box.
    Lines ask(const std::wstring& caption, const std::wstring& text) {
        return run(L"func Ask \"" + caption + L"\" \"" + text + L"\"");
    }
};

TEST_F(WindowActionTest, ArmedPressAnswersTheModalMessageBoxOfTheNextCall) {
    const struct {
        const wchar_t* arm;
        const wchar_t* armed;
        const wchar_t* report;
        const wchar_t* answer;
    } cases[] = {
        {L"on-window \"Probe question\" press OK", L"on-window: armed \"Probe question\" press \"OK\" within 30000 ms",
         L"on-window: \"Probe question\" pressed \"OK\" text \"Печатать чек?\"", L"func: S_OK VT_I4 1"},
        {L"on-window \"Probe question\" press cancel within 20000",
         L"on-window: armed \"Probe question\" press \"cancel\" within 20000 ms",
         L"on-window: \"Probe question\" pressed \"Cancel\" text \"Печатать чек?\"", L"func: S_OK VT_I4 2"},
        {L"on-window \"Probe question\" press #1", L"on-window: armed \"Probe question\" press \"#1\" within 30000 ms",
         L"on-window: \"Probe question\" pressed \"OK\" text \"Печатать чек?\"", L"func: S_OK VT_I4 1"},
        {L"on-window Probe* close", L"on-window: armed \"Probe*\" close within 30000 ms",
         L"on-window: \"Probe question\" closed text \"Печатать чек?\"", L"func: S_OK VT_I4 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(one(c.arm), c.armed);
        // The press happens while the call runs: its report comes before the call's answer.
        EXPECT_EQ(ask(L"Probe question", L"Печатать чек?"), (Lines{c.report, c.answer})) << host::toUtf8(c.arm);
        EXPECT_EQ(runner->errorCount(), 0);
    }
}

TEST_F(WindowActionTest, ActionsForTheSameCaptionServeTheWindowsInTurn) {
    run(L"on-window Вопрос press #2\non-window Вопрос press #1");
    EXPECT_EQ(ask(L"Вопрос", L"первый"), (Lines{L"on-window: \"Вопрос\" pressed \"Cancel\" text \"первый\"",
                                                L"func: S_OK VT_I4 2"}));
    EXPECT_EQ(ask(L"Вопрос", L"второй"), (Lines{L"on-window: \"Вопрос\" pressed \"OK\" text \"второй\"",
                                                L"func: S_OK VT_I4 1"}));
}

TEST_F(WindowActionTest, AWindowWithoutTheButtonIsReportedAndLeftToTheNextAction) {
    // The first action gives up on the missing button; the second closes the box.
    run(L"on-window Вопрос press Да within 400\non-window Вопрос close");
    EXPECT_EQ(ask(L"Вопрос", L"текст"),
              (Lines{L"on-window: \"Вопрос\" has no button \"Да\" within 400 ms (buttons: \"OK\", \"Cancel\")",
                     L"on-window: \"Вопрос\" closed text \"текст\"", L"func: S_OK VT_I4 2"}));
}

TEST_F(WindowActionTest, AWindowThatNeverComesIsReportedWhenItsTimeIsUp) {
    run(L"on-window \"Нет такого окна\" press OK within 300");
    // Neither a busy main thread nor the wait stops the watcher.
    run(L"sleep 600");
    const Lines waited = run(L"on-window-wait 5000");
    ASSERT_EQ(waited.size(), 1u);
    EXPECT_EQ(waited[0], L"on-window-wait: none armed");
    const Lines before = out.lines;
    const auto report = std::find_if(before.begin(), before.end(), [](const std::wstring& line) {
        return line.rfind(L"on-window: \"Нет такого окна\" not seen within 300 ms (windows: ", 0) == 0;
    });
    ASSERT_NE(report, before.end()) << host::toUtf8(before.back());
    // Reported before the next line, so beside the command during which the time ran out.
    EXPECT_EQ(*(report + 1), L"sleep: 600 ms");
}

TEST_F(WindowActionTest, OnWindowWaitGivesUpAfterItsTime) {
    run(L"on-window \"Не придёт\" close within 60000");
    EXPECT_EQ(one(L"on-window-wait 200"), L"on-window-wait: 1 still armed after 200 ms");
    runner->finish();
    EXPECT_EQ(out.lines.back(), L"on-window: \"Не придёт\" not seen (the script ended)");
}

TEST_F(WindowActionTest, BadOnWindowLinesAreRefused) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"on-window", L"error: line 1: usage: on-window CAPTION press BUTTON [within MS] | CAPTION close [within MS]"},
        {L"on-window X", L"error: line 1: usage: on-window CAPTION press BUTTON [within MS] | CAPTION close [within MS]"},
        {L"on-window X press", L"error: line 1: usage: on-window CAPTION press BUTTON [within MS] | CAPTION close [within MS]"},
        {L"on-window X push OK", L"error: line 1: on-window: press or close, not push"},
        {L"on-window X close after 5", L"error: line 1: usage: on-window CAPTION press BUTTON [within MS] | CAPTION close [within MS]"},
        {L"on-window X close within -1", L"error: line 1: MS must be 0..600000"},
        {L"on-window \"  \" close", L"error: line 1: on-window needs a caption"},
    };
    for (const auto& c : cases) EXPECT_EQ(one(c.first), c.second) << host::toUtf8(c.first);
    EXPECT_EQ(runner->errorCount(), 7);
}

}  // namespace
