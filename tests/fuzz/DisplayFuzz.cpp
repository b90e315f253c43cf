// The display's device side against a display that answers with bytes from
// the input: every operation, the replies to framed commands, the read-back
// and blocks of input that arrive on their own through the 50 ms poll. The
// status must stay consistent: a code with its text, a known code, a text
// built only from what the display sent.
//
// Input: operations, each an operation byte and its parameters, mixed with
// the display's replies (FuzzSupport.h) in the order the driver meets them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "FuzzSupport.h"
#include "SeedFiles.h"
#include "dislet/protocol/DisplayProtocol.h"
#include "platform/MessagePump.h"
#include "sim/core/VirtualSystem.h"
#include "sim/display/DisplayModel.h"

namespace {

const char* kTarget = "display";
constexpr int kCom = 2;
constexpr int kMaxOperations = 64;

struct Rig {
    sim::VirtualSystem system;
    dislet::DisplayStatus status;
    dislet::DisplayProtocol protocol{system, status};
    std::uint64_t received = 0;   // bytes the display sent

    void pump(std::uint32_t ms) { platform::pumpFor(system.pump(), system.clock(), ms); }
};

void checkStatus(const Rig& rig) {
    const dislet::DisplayStatus& s = rig.status;
    ZV_FUZZ_EXPECT(kTarget, s.lastError >= dislet::kNoError && s.lastError <= dislet::kDemoShowError,
                   "an unknown error code: " + std::to_string(s.lastError));
    if (s.lastError != 0)
        ZV_FUZZ_EXPECT(kTarget, s.errorDescription == dislet::errorText(s.lastError),
                       "a code with another text: " + std::to_string(s.lastError));
    ZV_FUZZ_EXPECT(kTarget, s.lastCommandLetter.size() <= 1, "a command letter of more than one character");
}

// One run: the operations of the input; `unsolicited` makes the display send
// a block on its own account.
void run(zvfuzz::Input& in, sim::DeviceModel& device, const std::function<void()>& unsolicited) {
    Rig rig;
    sim::SimulatedLine& line = rig.system.ports().attach(kCom, device);
    rig.protocol.pointAt(kCom);
    if (!rig.protocol.open()) zvfuzz::fail(kTarget, "the display's port did not open");
    for (int n = 0; n < kMaxOperations && !in.empty(); ++n) {
        const std::uint8_t op = in.byte();
        switch (op % 14) {
        case 0: {
            const int first = in.byte() % 42, last = in.byte() % 42;
            rig.protocol.clearRange(first, last);
            break;
        }
        case 1: rig.protocol.clearAll(); break;
        case 2: rig.protocol.setCursor(in.byte() % 42); break;
        case 3: rig.protocol.selectCodeTable(in.byte() % 13); break;
        case 4: rig.protocol.setDisplaySpeed(in.byte()); break;
        case 5: rig.protocol.saveDemo(in.byte() % 5); break;
        case 6: {
            const int first = in.byte() % 5, second = in.byte() % 5;
            rig.protocol.showDemo(first, second);
            break;
        }
        case 7:
            rig.protocol.readBack();
            ZV_FUZZ_EXPECT(kTarget, rig.status.text.size() <= 40, "a read-back of more than 40 bytes");
            break;
        case 8: rig.protocol.printerOn(); break;
        case 9: rig.protocol.printerOff(); break;
        case 10: {
            const zvfuzz::Bytes t = in.take(in.byte() % 48);
            rig.protocol.writeText(std::string(t.begin(), t.end()));
            break;
        }
        case 11: rig.protocol.writeRawByte(in.byte()); break;
        case 12:
            unsolicited();
            rig.pump(20 + in.byte() % 200);
            break;
        case 13:
            rig.protocol.close();
            rig.pump(in.byte() % 100);   // input while closed is lost
            rig.protocol.open();
            break;
        }
        checkStatus(rig);
    }
    rig.pump(200);   // what is still on the wire reaches the poll
    checkStatus(rig);
    // Whatever the text holds came from the display.
    ZV_FUZZ_EXPECT(kTarget, rig.status.text.size() <= line.bytesFromDevice().size(),
                   "the text holds more bytes than the display sent");
    rig.protocol.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zvfuzz::Input in(data, size);
    zvfuzz::ScriptedDevice device(in);
    run(in, device, [&device] { device.sendNext(); });
    return 0;
}

// Seeds: the real display answering a tour of the operations, with text and
// stray replies sent on its own.
static zvfuzz::SeedList seeds() {
    const zvfuzz::Bytes tours[] = {
        {1, 2, 10, 3, 2, 10, 7},                                    // clear, cursor, table, read-back
        {10, 5, 'H', 'e', 'l', 'l', 'o', 7, 12, 50, 7},             // text, read-back, input, read-back
        {5, 1, 6, 1, 2, 4, 0x32, 0, 3, 9, 8, 9, 11, 0x41, 12, 80},  // demos, speed, printer, raw, input
        {13, 10, 12, 60, 0, 40, 1, 12, 30, 7},                      // reopen, input, bad range
    };
    const zvfuzz::Bytes blocks[] = {{0x06}, {'O', 'K', 0x15}, {0x15, 0x06, 'A', 0x00, 'B'}, {0x06, 0x06}};
    zvfuzz::SeedList out;
    int n = 0;
    for (const zvfuzz::Bytes& tour : tours) {
        zvfuzz::Recording rec;
        zvfuzz::Input in(tour, &rec);
        sim::DisplayModel display;
        display.loadScreen("Display ready");
        zvfuzz::RecordingDevice device(display, rec);
        int next = n;
        run(in, device, [&] {
            device.unsolicited();
            display.sendUnsolicited(blocks[next++ % 4]);
        });
        out.push_back({"tour" + std::to_string(++n), rec.bytes()});
    }
    return out;
}
ZV_FUZZ_SEEDS(seeds)
