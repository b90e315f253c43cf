// Reading the displayed text back: 40 one-byte reads of 200 ms each.
#include <gtest/gtest.h>

#include "DisplayRig.h"

namespace dislet::testing {
namespace {

// The 40 positions: "Итого: 125,00" followed by blanks, as the host would send it.
std::string shownText() {
    std::string text = cp1251("Итого: 125,00");
    // Counts bytes, which works because 1251 uses one byte for each character: 13 characters plus
    // 27 blanks. In UTF-8 the same text would already take 18 bytes.
    text.resize(40, ' ');
    return text;
}

TEST(DisplayReadBack, ReturnsTheFortyPositionsIn1251) {
    DisplayRig rig;
    rig.openPort();
    rig.protocol.writeText(shownText());
    ASSERT_EQ(rig.display.screenUtf8().substr(0, std::string("Итого: 125,00").size()), "Итого: 125,00");
    // Shows that a read-back replaces the text, whereas the poll appends to it.
    rig.status.text = "old text";
    const std::uint64_t took = rig.elapsedMs([&] { rig.protocol.readBack(); });
    EXPECT_EQ(rig.status.text, shownText());
    EXPECT_LE(took, 60u);   // 4 bytes out, 40 back: no time-out
}

TEST(DisplayReadBack, AShortAnswerGivesItsCharactersOnceAfterFourMoreSeconds) {
    DisplayRig full;
    full.openPort();
    full.display.loadScreen(ToDisplayText(shownText()));
    // A complete read-back serves as the baseline. Subtracting it removes the time of the frame
    // and leaves only what the missing bytes cost.
    const std::uint64_t fullTook = full.elapsedMs([&] { full.protocol.readBack(); });

    DisplayRig rig;
    rig.openPort();
    rig.display.loadScreen(ToDisplayText(shownText()));
    rig.display.setReadBackLimit(20);
    const std::uint64_t took = rig.elapsedMs([&] { rig.protocol.readBack(); });

    EXPECT_EQ(rig.status.text, shownText().substr(0, 20));
    // 20 reads time out after 200 ms each; the 20 bytes that did come cost 20 ms less.
    EXPECT_GE(took - fullTook, 3970u);
    // Also guards the subtraction: the values are unsigned, so a shorter run would wrap to a huge
    // number, pass the lower bound and fail here.
    EXPECT_LE(took - fullTook, 4000u);
}

TEST(DisplayReadBack, ASilentDisplayCostsEightSecondsAndGivesNothing) {
    DisplayRig rig;
    rig.openPort();
    rig.display.replies().always('T', sim::DisplayReply::silence());
    rig.status.text = "old";
    const std::uint64_t took = rig.elapsedMs([&] { rig.protocol.readBack(); });
    EXPECT_EQ(rig.status.text, "");
    // 40 reads of 200 ms make the 8000, and the extra 10 allow for sending the four-byte frame.
    // Silence does not end the reading early.
    EXPECT_GE(took, 8000u);
    EXPECT_LE(took, 8010u);
}

TEST(DisplayReadBack, OnAClosedPortEmptiesTheTextAtOnce) {
    DisplayRig rig;
    rig.status.text = "old";
    rig.status.lastError = 4;
    const std::uint64_t took = rig.elapsedMs([&] { rig.protocol.readBack(); });
    EXPECT_EQ(rig.status.text, "");
    EXPECT_EQ(took, 0u);
    // On a closed port only the text is touched. The earlier error stays and no connection error
    // is set.
    EXPECT_EQ(rig.status.lastError, 4);
}

TEST(DisplayReadBack, DropsFilteredBytesAndLeavesTheErrorAlone) {
    DisplayRig rig;
    rig.openPort();
    rig.display.loadScreen(bytesText({'A', 0x23, 0x15, 'B', 0x06, 0x13, 0x90, 0x17, 0x01, 0xE0}));
    rig.display.setReadBackLimit(10);
    // Chosen so that interpreting the bytes would show: the NAK would turn the 6 into 5, the
    // cursor error, and the ACK would turn it into 0. A read-back filters such bytes without
    // acting on them.
    rig.status.lastCommandLetter = "P";
    rig.status.lastError = 6;
    rig.status.errorDescription = "kept";
    rig.protocol.readBack();
    EXPECT_EQ(rig.status.text, "AB" + cp1251("Рр"));   // no NAK, ACK, DC3, # or others
    EXPECT_EQ(rig.status.lastError, 6);
    EXPECT_EQ(rig.status.errorDescription, "kept");
}

TEST(DisplayReadBack, AZeroByteAmongTheAnswerIsDroppedAndReadingGoesOn) {
    DisplayRig rig;
    rig.openPort();
    rig.display.loadScreen(bytesText({'A', 0x00, 'B'}));
    rig.display.setReadBackLimit(3);
    rig.protocol.readBack();
    // Unlike a polled block, the answer is not cut at the zero. Nor does the zero set a connection
    // error, as it would when taken as a reply.
    EXPECT_EQ(rig.status.text, "AB");
    EXPECT_EQ(rig.status.lastError, 0);
}

TEST(DisplayReadBack, DiscardsWhatArrivedWhileItsFrameWasGoingOut) {
    DisplayRig rig;
    rig.openPort();
    rig.display.loadScreen("Z");
    // With one byte in the answer, a stray 'x' still in the queue would be read in front of the Z
    // and show in the text.
    rig.display.setReadBackLimit(1);
    rig.display.sendUnsolicited({'x'}, 1);   // lands while 04 01 54 17 is on the wire
    rig.protocol.readBack();
    EXPECT_EQ(rig.status.text, "Z");
}

TEST(DisplayReadBack, LeavesNothingForThePoll) {
    DisplayRig rig;
    rig.openPort();
    rig.display.loadScreen("abc");
    rig.protocol.readBack();
    const std::string read = rig.status.text;
    // Long enough for several 50 ms ticks, each of which would append to the text any byte the
    // read-back had left in the queue.
    rig.pump(200);
    EXPECT_EQ(rig.status.text, read);
}

}  // namespace
}  // namespace dislet::testing
