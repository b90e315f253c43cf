// Barcode messages that come while a call talks to the register: in front
// of a purge, between a header and its echo, between an echo and the answer,
// inside a data block, two in a row. Each case runs the call twice, on a
// register that scans nothing and on one that scans: the call's result and
// every frame the computer writes are the same, and the scanned codes wait
// for the poll in the order they came. A message with a wrong check byte or
// for another device is purged and never polled.
#include <gtest/gtest.h>

#include <functional>

#include "KassinTestSupport.h"
#include "kassin/link/Ean13.h"

using namespace kassin;
using namespace ktest;

namespace {

// One register on COM1 with its link, as RegisterFixture, for two runs side by side.
struct Rig {
    explicit Rig(int deviceNumber) {
        model.setDeviceNumber(deviceNumber);
        EXPECT_EQ(reg.link.OpenLink(kPort, 0), 0);
        reg.link.SetDeviceAddress(deviceNumber);
        line.clearLog();
    }
    sim::VirtualSystem sys{1000};
    sim::Zelvar15Model model;
    sim::SimulatedLine& line = sys.ports().attach(kPort, model);
    RecordingLinkAlerts alerts;
    Zelvar15Register reg{sys, alerts};

    // What the register sent, one entry per send, in order.
    std::vector<Bytes> sends() const {
        std::vector<Bytes> out;
        for (const sim::WireRecord& r : line.log())
            if (r.kind == sim::WireRecord::Kind::FromDevice) out.push_back(r.bytes);
        return out;
    }
    std::vector<std::string> polled() {
        std::vector<std::string> out;
        for (std::string code = reg.link.PollUnsolicited(); !code.empty(); code = reg.link.PollUnsolicited())
            out.push_back(code);
        return out;
    }
};

// A call and what it gives (its code and outputs, for a read its data).
struct Call {
    const char* name;
    std::function<std::string(Zelvar15Register&)> run;
    const char* success;   // how its clean run's result begins (nullptr: a read's data)
    std::function<void(Zelvar15Register&)> prepare = nullptr;   // before the call, scanning nothing
};

const Call kRead{"read of 24 bytes",
                 [](Zelvar15Register& r) {
                     if (!r.link.ReadMemory(0x01, 0x0200, 24)) return std::string("failed");
                     return hexText(r.link.ReplyBuffer().data(), 24);
                 },
                 nullptr};
const Call kQuantity{"УстановитьКоличество", [](Zelvar15Register& r) { return std::to_string(r.sales.SetQuantity(2)); },
                     "0", [](Zelvar15Register& r) { EXPECT_EQ(r.sales.SetPrice(12.34, u8("Хлеб")), 0); }};
const Call kPrice{"УстановитьЦену",
                  [](Zelvar15Register& r) { return std::to_string(r.sales.SetPrice(12.34, u8("Хлеб"))); }, "0"};
const Call kStatus{"ПолучитьСостояние",
                   [](Zelvar15Register& r) {
                       int fiscal = 0, basePlu = 0, digits = 0, session = 0;
                       std::string version, fm, serial;
                       const int code = GetStatus(r.link, version, fm, serial, fiscal, basePlu, digits, session);
                       return std::to_string(code) + " version " + version + " fm " + fm + " serial " + serial +
                              " digits " + std::to_string(digits) + " session " + std::to_string(session);
                   },
                   "0 "};

using Sends = std::vector<Bytes>;
using Frames = std::vector<Bytes>;

// Where a message goes among the register's sends of the clean run: in the
// send picked, after `offset` of its bytes; or (`picked` empty) right
// behind the message before it.
struct Spot {
    const char* name;
    std::function<std::size_t(const Frames&, const Sends&)> picked;
    std::size_t offset;
};

std::size_t FirstSend(const Frames&, const Sends&) { return 0; }
// The register answers each frame with one send, but the text block's two
// writes share one answer (after the second).
std::size_t PrefixEcho(const Frames& frames, const Sends&) {
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (frames[i].size() == 8 && frames[i][3] == 0xFF && frames[i][7] == static_cast<std::uint8_t>(~sum8(frames[i], 7)))
            return i;
    ADD_FAILURE() << "no execute prefix";
    return 0;
}
std::size_t BlockAnswer(const Frames& frames, const Sends& sends) { return PrefixEcho(frames, sends) + 1; }
std::size_t LastSend(const Frames&, const Sends& sends) { return sends.size() - 1; }

// A barcode message as the register sends it.
Bytes Message(int device, const char* digits, bool spoilCheck = false) {
    const auto address = sim::Zelvar15Model::addressOf(device);
    Bytes out(address.begin(), address.end());
    for (int i = 0; i < 12; i += 2)
        out.push_back(static_cast<std::uint8_t>((digits[i] - '0') << 4 | (digits[i + 1] - '0')));
    out.push_back(static_cast<std::uint8_t>(~sum8(out, 9) ^ (spoilCheck ? 0x01 : 0x00)));
    return out;
}

const char* const kCode1 = "460123456789";
const char* const kCode2 = "590123412345";
const char* const kText1 = "4601234567893";
const char* const kText2 = "5901234123457";

struct Case {
    const Call& call;
    int deviceNumber;
    std::vector<Spot> spots;   // the first gets kCode1, the second kCode2
    Bytes sentBefore;          // what the register sends before the call
    std::vector<std::string> polled;
};

std::vector<std::string> Hex(const Frames& frames) {
    std::vector<std::string> out;
    for (const Bytes& f : frames) out.push_back(hexText(f));
    return out;
}

TEST(BarcodesAmidReplies, TheCallReadsRightAndTheCodesWaitForThePollInOrder) {
    const Spot beforeEcho{"between the header and its echo", FirstSend, 0};
    const Spot afterEcho{"between the echo and the data", FirstSend, 1};
    const Spot inData{"inside the data block", FirstSend, 13};
    const Spot beforeCheckByte{"before the data block's check byte", FirstSend, 25};
    const Spot beforePrefixEcho{"between the execute prefix and its echo", PrefixEcho, 0};
    const Spot beforeBlockEcho{"between the execute block and its echo", BlockAnswer, 0};
    const Spot beforeResult{"between the block's echo and the result", BlockAnswer, 1};
    const Spot beforeLastAnswer{"in front of the last answer", LastSend, 0};
    const Spot rightBehind{"right behind the one before", nullptr, 0};

    const Case cases[] = {
        {kRead, 0, {}, Message(0, kCode1), {kText1}},   // waiting before the header
        {kRead, 0, {beforeEcho}, {}, {kText1}},
        {kRead, 0, {afterEcho}, {}, {kText1}},
        {kRead, 0, {inData}, {}, {kText1}},
        {kRead, 0, {beforeCheckByte}, {}, {kText1}},
        {kRead, 0, {inData, rightBehind}, {}, {kText1, kText2}},
        {kRead, 0, {beforeEcho, inData}, {}, {kText1, kText2}},
        {kRead, 15, {inData}, {}, {kText1}},
        {kRead, 15, {beforeEcho}, {}, {kText1}},
        {kRead, 0, {}, Message(0, kCode1, true), {}},   // a wrong check byte: purged
        {kRead, 15, {}, Message(16, kCode1), {}},       // another device's: purged
        {kQuantity, 0, {}, Message(0, kCode1), {kText1}},
        {kQuantity, 0, {beforePrefixEcho}, {}, {kText1}},
        {kQuantity, 0, {beforeBlockEcho}, {}, {kText1}},
        {kQuantity, 0, {beforeResult}, {}, {kText1}},
        {kQuantity, 0, {beforeResult, rightBehind}, {}, {kText1, kText2}},
        {kQuantity, 15, {beforeResult}, {}, {kText1}},
        {kQuantity, 0, {}, Message(0, kCode1, true), {}},
        {kPrice, 0, {beforeBlockEcho}, {}, {kText1}},
        {kPrice, 0, {beforeLastAnswer}, {}, {kText1}},   // between the name block and the result
        {kPrice, 0, {beforePrefixEcho, beforeLastAnswer}, {}, {kText1, kText2}},
        {kStatus, 0, {inData}, {}, {kText1}},
        {kStatus, 0, {beforeLastAnswer}, {}, {kText1}},
    };
    for (const Case& c : cases) {
        Rig clean(c.deviceNumber), scanning(c.deviceNumber);
        if (c.call.prepare) {
            for (Rig* rig : {&clean, &scanning}) {
                c.call.prepare(rig->reg);
                rig->line.clearLog();
            }
        }
        const std::string expected = c.call.run(clean.reg);
        const Frames cleanFrames = clean.line.framesToDevice();
        const Sends cleanSends = clean.sends();
        if (c.call.success)
            EXPECT_EQ(expected.rfind(c.call.success, 0), 0u) << c.call.name << ": " << expected;
        else
            EXPECT_NE(expected, "failed");

        std::string where;
        std::size_t previous = 0;   // where the message before went, in the register's bytes
        const char* const codes[] = {kCode1, kCode2};
        for (std::size_t i = 0; i < c.spots.size(); ++i) {
            const Spot& s = c.spots[i];
            where += std::string(i ? ", " : "") + s.name;
            std::size_t at = previous + s.offset;
            if (s.picked) {
                at = s.offset;
                const std::size_t send = s.picked(cleanFrames, cleanSends);
                ASSERT_LT(send, cleanSends.size()) << c.call.name << ": " << where;
                for (std::size_t k = 0; k < send; ++k) at += cleanSends[k].size();
            }
            ASSERT_GE(at, previous) << c.call.name << ": " << where;
            scanning.model.sendBarcodeInReply(codes[i], at - previous);
            previous = at;
        }
        if (!c.sentBefore.empty()) {
            where += "before the call: " + hexText(c.sentBefore);
            scanning.line.send(c.sentBefore);
            scanning.sys.clock().advanceBy(20);
        }
        const std::string what = std::string(c.call.name) + ", device " + std::to_string(c.deviceNumber) + ", " + where;
        const std::string got = c.call.run(scanning.reg);

        EXPECT_EQ(scanning.model.barcodesAwaitingAReply(), 0u) << what << ": every message went";
        EXPECT_EQ(got, expected) << what;
        EXPECT_EQ(Hex(scanning.line.framesToDevice()), Hex(cleanFrames)) << what << ": the frames as without it";
        EXPECT_TRUE(scanning.alerts.shown.empty()) << what;
        EXPECT_EQ(scanning.polled(), c.polled) << what;
        EXPECT_EQ(scanning.reg.link.BytesWaiting(), 0) << what;
    }
}

}  // namespace

namespace {

// Many sales while the register scans at random places of its replies (the
// simulator's seeded splicing): every sale is right, and every code it sent
// waits for the poll, in order, once. The seeds are fixed, so a run is
// repeatable. With device number 0 (any sender) one case stays undecidable:
// a message right behind an answer byte equal to its own check byte reads as
// well as a message made of that answer byte and its first nine bytes, in
// front of the same answer; the link takes the message first, so the answer
// is right and the code is those nine bytes' (00 and its first ten digits).
TEST(BarcodesAmidReplies, SeededScansInsideSalesAllArriveInOrder) {
    const struct {
        int deviceNumber;
        std::uint32_t seed;
    } runs[] = {{15, 1}, {15, 2}, {15, 3}, {0, 1}, {0, 2}, {0, 3}};
    for (const auto& r : runs) {
        Rig rig(r.deviceNumber);
        rig.model.sendRandomBarcodesInReplies(r.seed, 100, 60);
        std::vector<std::string> polled;
        const auto poll = [&] {
            for (std::string code = rig.reg.link.PollUnsolicited(); !code.empty(); code = rig.reg.link.PollUnsolicited())
                polled.push_back(code);
        };
        const std::string what = "device " + std::to_string(r.deviceNumber) + " seed " + std::to_string(r.seed);
        SalesCommands& sales = rig.reg.sales;
        ASSERT_EQ(sales.SendModePassword(1), 0) << what;
        int sale = 0;
        for (; sale < 60 && rig.model.barcodesAwaitingAReply() > 0; ++sale) {
            const std::string at = what + ", sale " + std::to_string(sale);
            EXPECT_EQ(sales.SetPrice(1.25 + sale, u8("Хлеб")), 0) << at;
            EXPECT_EQ(sales.SetQuantity(2), 0) << at;
            EXPECT_EQ(sales.SetDepartment(1 + sale % 4), 0) << at;
            EXPECT_EQ(sales.CloseCheckDelivery(1000), 0) << at;
            poll();
        }
        EXPECT_EQ(rig.model.barcodesAwaitingAReply(), 0u) << what << ": all sent in " << sale << " sales";
        EXPECT_TRUE(rig.alerts.shown.empty()) << what;
        const auto text = [](const std::string& twelve) {
            std::string digits = twelve + static_cast<char>('0' + Ean13CheckDigit(twelve));
            return digits.erase(0, digits.find_first_not_of('0'));
        };
        const std::vector<std::string>& sent = rig.model.barcodesInReplies();
        EXPECT_EQ(sent.size(), 100u) << what;
        // Every code polled was sent, in order. Device 0 takes every sender:
        // a code beside an answer that reads two ways from one sender is
        // dropped, never delivered wrong; with a device number none is lost.
        std::size_t next = 0, dropped = 0;
        for (const std::string& code : polled) {
            while (next < sent.size() && text(sent[next]) != code) ++next, ++dropped;
            ASSERT_LT(next, sent.size()) << what << ": polled " << code << " was not sent there";
            ++next;
        }
        dropped += sent.size() - next;
        EXPECT_LE(dropped, r.deviceNumber == 0 ? 3u : 0u) << what;
    }
}

}  // namespace
