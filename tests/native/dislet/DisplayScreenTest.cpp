// The simulated display's positions, cursor, rendering and input framing.
#include <gtest/gtest.h>

#include "DisplayRig.h"
#include "sim/display/Cp866Glyphs.h"
#include "sim/display/DisplayInputParser.h"
#include "sim/display/DisplayScreen.h"

namespace dislet::testing {
namespace {

using sim::DisplayInput;
using sim::DisplayScreen;

std::string blanks(std::size_t n) { return std::string(n, ' '); }

TEST(DisplayScreen, StartsBlankWithTheCursorAtOne) {
    DisplayScreen screen;
    EXPECT_EQ(screen.bytes(), blanks(40));
    EXPECT_EQ(screen.utf8(), blanks(40));
    EXPECT_EQ(screen.cursor(), 1);
}

TEST(DisplayScreen, PutsBytesAtTheCursorAndWrapsAfterForty) {
    DisplayScreen screen;
    screen.setCursor(39);
    // 'a' and 'b' take positions 39 and 40, then 'c' and 'd' wrap to 1 and 2 and leave the cursor
    // at 3.
    for (char c : std::string("abcd")) screen.put(static_cast<uint8_t>(c));
    EXPECT_EQ(screen.bytes(), "cd" + blanks(36) + "ab");
    EXPECT_EQ(screen.cursor(), 3);
}

TEST(DisplayScreen, ClearsARangeEitherWayRoundAndPutsTheCursorAtItsFirstNumber) {
    const struct {
        // Both ends are included, so 40 to 40 blanks one position. With 5 and 3 the same positions
        // are blanked as with 3 and 5, but the cursor goes to 5, the number given first, and not
        // to the lower one.
        int a, b;
        std::string after;
        int cursor;
    } cases[] = {
        {1, 40, blanks(40), 1},
        {3, 5, "ab" + blanks(3) + std::string(35, 'x'), 3},
        {5, 3, "ab" + blanks(3) + std::string(35, 'x'), 5},
        {40, 40, "ab" + std::string(37, 'x') + " ", 40},
    };
    for (const auto& c : cases) {
        DisplayScreen screen;
        // The two letters in front differ from the filling, so a range that starts one position
        // too early would show.
        screen.load("ab" + std::string(38, 'x'));
        screen.clear(c.a, c.b);
        EXPECT_EQ(screen.bytes(), c.after) << c.a << ".." << c.b;
        EXPECT_EQ(screen.cursor(), c.cursor) << c.a << ".." << c.b;
    }
}

TEST(DisplayScreen, LoadCutsOrPadsToFortyAndKeepsTheCursor) {
    DisplayScreen screen;
    screen.setCursor(7);
    screen.load("short");
    EXPECT_EQ(screen.bytes(), "short" + blanks(35));
    // Loading replaces the whole content: nothing of "short" remains, and the last 10 of the 50
    // characters are dropped.
    screen.load(std::string(50, 'y'));
    EXPECT_EQ(screen.bytes(), std::string(40, 'y'));
    EXPECT_EQ(screen.cursor(), 7);
}

TEST(DisplayScreen, RendersTheRussianTableAsUtf8) {
    DisplayScreen screen;
    // The bytes take in the edges of the letter ranges: lower case runs up to 0xAF and goes on at
    // 0xE0, while Ё, ё and № lie apart at 0xF0, 0xF1 and 0xFC. These 14 bytes give 14 characters,
    // hence the 26 blanks.
    screen.load(bytesText({0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2, ' ', 0xF0, 0xF1, 0x80, 0xAF, 0xE0, 0xEF, 0xFC}));
    EXPECT_EQ(screen.utf8(), "Привет ЁёАпря№" + blanks(26));
}

TEST(Cp866Glyphs, ShowAsciiAsItselfAndControlBytesAsQuestionMarks) {
    EXPECT_EQ(sim::cp866Glyph('A'), "A");
    EXPECT_EQ(sim::cp866Glyph(' '), " ");
    EXPECT_EQ(sim::cp866Glyph('~'), "~");
    EXPECT_EQ(sim::cp866Glyph(0x00), "?");
    EXPECT_EQ(sim::cp866Glyph(0x1B), "?");
    // 0x7F lies above the printable ASCII characters but counts as a control byte, so '~' is the
    // last one shown as itself.
    EXPECT_EQ(sim::cp866Glyph(0x7F), "?");
    EXPECT_EQ(sim::cp866Glyph(0xB3), "│");
    EXPECT_EQ(sim::cp866ToUtf8(bytesText({0xA8, 0xAB, 0xAA, 0xA0})), "илка");   // what Ёлка looks like
}

// Feeds the bytes to one parser in pieces, so that frames and escapes get split between calls, and
// gathers what comes out. 16 bytes in chunks of 5 go in as 5, 5, 5 and 1. The chunk must not be 0,
// or the loop would not advance.
std::vector<DisplayInput> parseInChunks(const Bytes& bytes, std::size_t chunk) {
    sim::DisplayInputParser parser;
    std::vector<DisplayInput> all;
    for (std::size_t i = 0; i < bytes.size(); i += chunk) {
        const std::size_t n = std::min(chunk, bytes.size() - i);
        for (auto& item : parser.feed(bytes.data() + i, n)) {
            // Text runs may be split by chunking; join neighbours for comparison.
            if (item.kind == DisplayInput::Kind::Text && !all.empty() && all.back().kind == DisplayInput::Kind::Text)
                all.back().bytes.insert(all.back().bytes.end(), item.bytes.begin(), item.bytes.end());
            else
                all.push_back(item);
        }
    }
    return all;
}

TEST(DisplayInputParser, SplitsFramesEscapesAndTextWhateverTheChunks) {
    const Bytes stream = {'h', 'i', 0x04, 0x01, 0x50, 0x35, 0x17, 0x1B, 0x47, 'x', 0x04, 0x01, 0x54, 0x17, 0x1B,
                          0x53};
    // Chunks of 1 put a break between any two bytes, even inside 04 01 and between 1B and its
    // letter. 16 is the whole stream in one call.
    for (std::size_t chunk : {1u, 2u, 3u, 5u, 16u}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        const auto items = parseInChunks(stream, chunk);
        ASSERT_EQ(items.size(), 6u);
        EXPECT_EQ(items[0].kind, DisplayInput::Kind::Text);
        EXPECT_EQ(items[0].bytes, (Bytes{'h', 'i'}));
        EXPECT_EQ(items[1].kind, DisplayInput::Kind::Frame);
        EXPECT_EQ(items[1].bytes, (Bytes{0x04, 0x01, 0x50, 0x35, 0x17}));
        EXPECT_EQ(items[2].kind, DisplayInput::Kind::Escape);
        EXPECT_EQ(items[2].bytes, (Bytes{0x1B, 0x47}));
        EXPECT_EQ(items[3].bytes, (Bytes{'x'}));
        EXPECT_EQ(items[4].bytes, (Bytes{0x04, 0x01, 0x54, 0x17}));
        EXPECT_EQ(items[5].bytes, (Bytes{0x1B, 0x53}));
    }
}

TEST(DisplayInputParser, TakesALoneEotAsAnOrdinaryByte) {
    sim::DisplayInputParser parser;
    // An 04 starts a frame only when 01 follows. The first is followed by 'a' and the second by
    // another 04, so both are text, while the third begins the frame. The parser must therefore
    // look at the byte after a failed start as a possible new start.
    const Bytes in = {0x04, 'a', 0x04, 0x04, 0x01, 'T', 0x17};
    const auto items = parser.feed(in.data(), in.size());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, DisplayInput::Kind::Text);
    EXPECT_EQ(items[0].bytes, (Bytes{0x04, 'a', 0x04}));
    EXPECT_EQ(items[1].kind, DisplayInput::Kind::Frame);
    EXPECT_EQ(items[1].bytes, (Bytes{0x04, 0x01, 'T', 0x17}));
}

TEST(DisplayInputParser, GivesUpOnAFrameLongerThanAnyCommand) {
    sim::DisplayInputParser parser;
    Bytes in = {0x04, 0x01};
    // Two opening bytes and nine letters make 11 bytes without a closing 0x17. At that length the
    // parser gives them up as one Broken item, and the 'z' behind them is read as text again.
    for (int i = 0; i < 9; ++i) in.push_back('C');
    in.push_back('z');
    const auto items = parser.feed(in.data(), in.size());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, DisplayInput::Kind::Broken);
    EXPECT_EQ(items[0].bytes.size(), 11u);
    EXPECT_EQ(items[1].bytes, (Bytes{'z'}));
}

TEST(DisplayInputParser, ResetForgetsAHalfReceivedFrame) {
    sim::DisplayInputParser parser;
    const Bytes start = {0x04, 0x01, 0x50};
    // An unfinished frame yields nothing yet. Without the reset, 'o' and 'k' would be added to it
    // and the second feed would be empty too.
    EXPECT_TRUE(parser.feed(start.data(), start.size()).empty());
    parser.reset();
    const Bytes next = {'o', 'k'};
    const auto items = parser.feed(next.data(), next.size());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, DisplayInput::Kind::Text);
    EXPECT_EQ(items[0].bytes, next);
}

}  // namespace
}  // namespace dislet::testing
