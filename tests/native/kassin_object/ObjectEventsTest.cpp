// The 200 ms poll: barcodes and print requests become external events; a
// refused event is dropped quietly; a barcode that arrives during a call is
// delivered by the first tick after it.
#include "ObjectRig.h"

namespace kobj {
namespace {

using namespace kassin;

// The source name that every posted event carries.
const char kSource[] = "zelvar15";

TEST(ObjectEvents, BarcodesAndPrintRequestsArePostedByThePoll) {
    struct Case {
        int deviceNumber;
        int sender;              // -1: the register itself
        bool print;
        std::vector<Event> expected;
    } cases[] = {
        {0, -1, false, {{kSource, "BarCod", "4601234567893"}}},
        {0, 5, false, {{kSource, "BarCod", "4601234567893"}}},   // number 0 accepts every sender
        {7, 5, false, {}},                                      // another register's message
        {7, -1, false, {{kSource, "BarCod", "4601234567893"}}},
        {0, -1, true, {{kSource, "PrintCheck", ""}}},
    };
    for (const Case& c : cases) {
        ObjectRig rig(RigSetup{.deviceNumber = c.deviceNumber});
        // The object and the simulated register get the same number, so only the sender decides
        // whether a barcode is taken as the register's own.
        rig.model.setDeviceNumber(c.deviceNumber);
        if (c.print)
            rig.model.sendPrintRequest();
        else
            rig.model.sendBarcode("460123456789", c.sender);
        rig.pump(150);
        EXPECT_TRUE(rig.events.posted.empty()) << "not before the first tick";
        // Together with the first 150 ms this makes 450, which covers the ticks at 200 and 400.
        // The second tick would show an event that was delivered twice.
        rig.pump(300);
        EXPECT_EQ(rig.events.posted, c.expected) << c.deviceNumber << " from " << c.sender;
    }
}

TEST(ObjectEvents, EveryTickDeliversWhatCameSinceTheLast) {
    ObjectRig rig;
    // Messages leave at 450, 900, 1350 and 1800 ms, so four fit into 2000. The digits 12345 gain
    // the check digit 7: weighted 3 and 1 by turns from the right they give 33, and 7 more make
    // 40.
    rig.model.sendBarcodeEvery(450, "12345");
    rig.pump(2000);
    rig.model.sendBarcodeEvery(0, "");
    ASSERT_EQ(rig.events.posted.size(), 4u);
    for (const Event& e : rig.events.posted) EXPECT_EQ(e, (Event{kSource, "BarCod", "123457"}));
}

TEST(ObjectEvents, ARefusedEventIsDroppedQuietlyAndThePollGoesOn) {
    ObjectRig rig;
    rig.events.accepts = false;
    rig.model.sendBarcode("460123456789");
    EXPECT_NO_THROW(rig.pump(450));
    // Two ticks have passed but only one attempt was made, so a refused event is not offered
    // again.
    EXPECT_EQ(rig.events.attempts, 1);
    EXPECT_TRUE(rig.object->pollRunning());
    rig.events.accepts = true;
    rig.model.sendPrintRequest();
    rig.pump(450);
    EXPECT_EQ(rig.events.posted, (std::vector<Event>{{kSource, "PrintCheck", ""}})) << "the refused barcode is gone";
}

TEST(ObjectEvents, WithoutTheHostsEventQueueNothingIsPolled) {
    ObjectRig rig(RigSetup{.offersEvents = false});
    rig.model.sendBarcode("460123456789");
    // Clears what the rig's own start put on the wire, so that a frame seen below could only come
    // from a poll.
    rig.forget();
    rig.pump(1000);
    EXPECT_TRUE(rig.frames().empty());
    // Ten bytes are one whole barcode message: three of sender address, six of BCD digits and a
    // check byte.
    EXPECT_EQ(rig.module.reg.link.BytesWaiting(), 10) << "the message waits in the port";
}

TEST(ObjectEvents, ABarcodeScannedDuringACallIsDeliveredAfterIt) {
    ObjectRig rig;
    rig.run(kCheckLink);
    rig.model.sendBarcodeEvery(100, "460123456789");   // the first one comes during the paper feed's pause
    const std::uint64_t start = rig.now();
    EXPECT_EQ(rig.run(kMovePaper), 0);
    rig.model.sendBarcodeEvery(0, "");
    // The first barcode leaves after 100 ms, so the call must last at least that long, or nothing
    // would have arrived during it and the next check would prove nothing.
    EXPECT_GE(rig.now() - start, 100u);
    EXPECT_TRUE(rig.events.posted.empty()) << "no tick inside the call";
    // More than one poll period, so at least one tick comes after the call has returned.
    rig.pump(250);
    EXPECT_EQ(rig.events.posted, (std::vector<Event>{{kSource, "BarCod", "4601234567893"}}));
}

}  // namespace
}  // namespace kobj

namespace kobj {
namespace {

TEST(ObjectEvents, BarcodesAmidACallsRepliesArePostedInOrderByTheFirstTickAfterIt) {
    ObjectRig rig;
    rig.run(kCheckLink);
    // In front of the first echo, after the first two bytes of a reply, and right behind that.
    rig.model.sendBarcodeInReply("460123456789", 0);
    rig.model.sendBarcodeInReply("590123412345", 2);
    rig.model.sendBarcodeInReply("000046012345", 0);
    EXPECT_EQ(rig.run(kGetStatus), 0);
    EXPECT_EQ(rig.model.barcodesAwaitingAReply(), 0u) << "all three went during the call";
    EXPECT_TRUE(rig.events.posted.empty()) << "no tick inside the call";
    rig.pump(250);
    EXPECT_EQ(rig.events.posted, (std::vector<Event>{{"zelvar15", "BarCod", "4601234567893"},
                                                     {"zelvar15", "BarCod", "5901234123457"},
                                                     {"zelvar15", "BarCod", "460123455"}}));
}

}  // namespace
}  // namespace kobj
