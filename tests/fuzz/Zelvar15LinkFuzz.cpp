// kassin's register link against a ЗЕЛВАР-15 that answers with bytes from
// the input: header echoes, execute results, data blocks with their check
// bytes, unsolicited barcode messages and print requests, and the reading
// commands on top of them. Nothing may crash or hang, a barcode event is
// digits, a PLU record read out can be written back.
//
// Input: operations, each an operation byte and its parameters, mixed with
// the register's replies (FuzzSupport.h) in the order the link meets them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "FuzzSupport.h"
#include "SeedFiles.h"
#include "Zelvar15Rig.h"
#include "sim/zelvar15/Zelvar15Model.h"
#include "sim/zelvar15/Zelvar15Tape.h"

namespace {

const char* kTarget = "zelvar15_link";
constexpr int kMaxOperations = 32;

void run(zvfuzz::Input& in, sim::DeviceModel& device, const std::function<void()>& unsolicited) {
    zvfuzz::Zelvar15Rig rig(device);
    kassin::RegisterLink& link = rig.reg.link;
    link.OpenLink(zvfuzz::Zelvar15Rig::kCom, 0);
    for (int n = 0; n < kMaxOperations && !in.empty(); ++n) {
        const std::uint8_t op = in.byte();
        switch (op % 12) {
        case 0: link.OpenLink(zvfuzz::Zelvar15Rig::kCom, in.byte() % 7); break;
        case 1: link.SetDeviceAddress(in.word()); break;
        case 2: link.CheckLink(); break;
        case 3: {
            const std::uint8_t command = in.byte();
            const std::uint16_t address = in.word();
            link.SendHeader(command, address, in.byte());
            break;
        }
        case 4: {
            const std::uint8_t code = in.byte();
            kassin::ExecuteData data{};
            for (auto& b : data) b = in.byte();
            if (link.Execute(code, data)) link.ReadResultByte();
            break;
        }
        case 5: {
            const std::uint8_t space = in.byte();
            const std::uint16_t address = in.word();
            link.ReadMemory(space, address, in.byte());
            ZV_FUZZ_EXPECT(kTarget, link.ReceivedCount() <= kassin::RegisterLink::kReplyBufferBytes,
                           "more bytes received than the reply buffer holds");
            break;
        }
        case 6: {
            const std::uint8_t command = in.byte();
            const std::uint16_t address = in.word();
            link.ReadByteReply(command, address, in.byte());
            break;
        }
        case 7: {
            const std::uint8_t space = in.byte();
            const std::uint16_t address = in.word();
            link.WriteMemoryByte(space, address, in.byte());
            break;
        }
        case 8: {
            const std::uint8_t space = in.byte();
            const std::uint16_t address = in.word();
            const int count = in.byte();
            link.WriteMemoryBlock(space, address, count);
            break;
        }
        case 9: link.SwitchBaudRate(zvfuzz::Zelvar15Rig::kCom, in.byte() % 7); break;
        case 10: {
            unsolicited();
            link.Pause(30 + in.byte() % 100);
            zvfuzz::checkBarcodeEvent(kTarget, link.PollUnsolicited());
            break;
        }
        case 11: zvfuzz::readingCommand(kTarget, in, rig.reg); break;
        }
    }
    link.CloseLink();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zvfuzz::Input in(data, size);
    zvfuzz::ScriptedDevice device(in);
    run(in, device, [&device] { device.sendNext(); });
    return 0;
}

// Seeds: the simulated register with a shift on its tape answering tours of
// the primitives and the reading commands, sending barcodes and print
// requests of its own.
static zvfuzz::SeedList seeds() {
    const zvfuzz::Bytes tours[] = {
        {2, 11, 0, 11, 1, 11, 4, 11, 8},                               // check, status, clock, tax, mode
        {10, 20, 10, 20, 1, 0x00, 0x07, 10, 20},                        // barcodes, print request, address
        {11, 2, 0x00, 0x01, 11, 3, 12, 11, 6, 1, 11, 7, 2},             // PLU, tape, caption, password
        {5, 0, 0x00, 0x10, 4, 7, 0, 0x00, 0x43, 0x20, 6, 1, 0x00, 0x14, 1, 9, 1, 2},  // memory, speed
        {4, 0x05, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 11, 4},             // execute, header, cash
    };
    const char* script =
        "shift 14.05.24 09:00\n"
        "plu 1 12.50 dept 2 name \"BREAD\" barcode 460123456789\n"
        "plu 2 3.20 name \"SALT\"\n"
        "tax 1 20\n"
        "tape\n"
        "sale 10.00 dept 1 at 09:05\n"
        "plu-sale 1 2.000\n"
        "sale 5.00 return at 09:10\n"
        "receipt\n"
        "plu-sale 2 1.000 at 09:20\n";
    zvfuzz::SeedList out;
    int n = 0;
    for (const zvfuzz::Bytes& tour : tours) {
        zvfuzz::Recording rec;
        zvfuzz::Input in(tour, &rec);
        sim::Zelvar15Model model;
        std::string error;
        if (!sim::Zelvar15Tape(model.memory()).loadScript(script, error)) zvfuzz::fail(kTarget, "seed script: " + error);
        zvfuzz::RecordingDevice device(model, rec);
        int sent = 0;
        run(in, device, [&] {
            device.unsolicited();
            if (sent++ % 2) model.sendPrintRequest();
            else model.sendBarcode("460123456789");
        });
        out.push_back({"tour" + std::to_string(++n), rec.bytes()});
    }
    return out;
}
ZV_FUZZ_SEEDS(seeds)
