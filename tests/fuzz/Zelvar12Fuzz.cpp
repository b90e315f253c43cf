// rivona's register link and operations against a ЗЕЛВАР-12 that answers
// with bytes from the input (acknowledgements, echoes, memory contents,
// status replies): opening and identification, memory reads and writes,
// services, keys, the readings of the register and a whole receipt transfer.
// Every operation must end with a result and a code, and what it read must
// be in range.
//
// Input: operations, each an operation byte and its parameters, mixed with
// the register's replies (FuzzSupport.h) in the order the driver meets them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "SeedFiles.h"
#include "rivona/zelvar12/ReceiptImage.h"
#include "rivona/zelvar12/ReceiptTransfer.h"
#include "rivona/zelvar12/Zelvar12Device.h"
#include "sim/core/VirtualSystem.h"
#include "sim/zelvar12/Zelvar12Model.h"

namespace {

const char* kTarget = "zelvar12";
constexpr int kCom = 1;
constexpr int kMaxOperations = 24;
const sim::CivilTime kBase{2024, 5, 14, 10, 30, 0};

void run(zvfuzz::Input& in, sim::DeviceModel& device) {
    sim::VirtualSystem sys;
    sim::SimulatedLine& line = sys.ports().attach(kCom, device);
    line.setWriteWaitsForWire(true);
    rivona::Zelvar12Device dev(sys);
    dev.SetPortNumber(kCom);
    dev.SetPcClock([&sys] {
        const sim::CivilTime t = sim::addSeconds(kBase, static_cast<std::int64_t>(sys.clock().now() / 1000));
        return rivona::DateTime{t.year, t.month, t.day, t.hour, t.minute, t.second};
    });
    int keyRuns = 0;   // a silent register makes each key wait last its 240 s
    for (int n = 0; n < kMaxOperations && !in.empty(); ++n) {
        const std::uint8_t op = in.byte();
        std::uint8_t buffer[256];
        rivona::Outcome ok;
        switch (op % 19) {
        case 0: ok = dev.Open(); break;
        case 1: {
            const std::uint16_t address = in.word();
            ok = dev.ReadBlock(address, in.byte(), buffer);
            break;
        }
        case 2: {
            const std::uint16_t address = in.word();
            ok = dev.ReadIdentity(address, in.byte(), buffer);
            break;
        }
        case 3: {
            const std::uint16_t address = in.word();
            ok = dev.ReadPaymentMemory(address, in.byte(), buffer);
            break;
        }
        case 4: {
            const std::uint16_t address = in.word();
            const zvfuzz::Bytes bytes = in.take(in.byte() % 64);
            ok = dev.WriteBlock(address, bytes);
            break;
        }
        case 5: {
            const std::uint8_t address = in.byte();
            ok = dev.WriteInternal(address, in.byte());
            break;
        }
        case 6: {
            std::uint8_t value = 0;
            ok = dev.ReadInternal(in.byte(), value);
            break;
        }
        case 7: dev.RunService(in.word()); break;
        case 8: ok = in.byte() % 2 ? dev.LockKeyboard() : dev.UnlockKeyboard(); break;
        case 9: ok = dev.CheckPaper(); break;
        case 10: ok = dev.FeedPaper(in.byte() % 6); break;
        case 11: {
            int number = -1;
            ok = dev.ReadRegisterNumber(number);
            if (ok) ZV_FUZZ_EXPECT(kTarget, number >= 0, "a negative register number");
            break;
        }
        case 12: {
            double cash = -1;
            ok = dev.ReadDrawerCash(cash);
            if (ok) ZV_FUZZ_EXPECT(kTarget, cash >= 0, "a negative drawer cash");
            break;
        }
        case 13: {
            rivona::DateTime t;
            ok = dev.ReadClock(t);
            break;
        }
        case 14: {
            int count = -1;
            ok = dev.CountPaymentRecords(count);
            if (ok) ZV_FUZZ_EXPECT(kTarget, count >= 0, "a negative payment-record count");
            break;
        }
        case 15: ok = dev.CheckIdleState(); break;
        case 16: {
            bool request = false;
            std::string digits;
            dev.PollStatus(request, digits);  // a failed poll has no code
            break;
        }
        case 17: {
            const zvfuzz::Bytes keys = in.take(in.byte() % 8);
            if (keyRuns++ < 2) ok = dev.EmulateKeys(std::string(keys.begin(), keys.end()));
            break;
        }
        case 18: {
            if (keyRuns++ >= 2) break;
            rivona::ReceiptImage& image = dev.Receipt();
            image.ClearPurchases();
            image.AddPurchase({"BREAD", 25.5, 2, 1});
            image.AddPurchase({"MILK", 61.9, 1.5, 2});
            image.SetCash(200);
            ok = dev.Transfer().CheckRegisterReady();
            if (ok) ok = dev.Transfer().TransferAndPrint();
            break;
        }
        }
        // A failure ends with a code that has a text.
        if (!ok)
            ZV_FUZZ_EXPECT(kTarget, !rivona::ErrorText(ok.Code()).empty(),
                           "a code without text: " + std::to_string(ok.Code()));
    }
    dev.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zvfuzz::Input in(data, size);
    zvfuzz::ScriptedDevice device(in);
    run(in, device);
    return 0;
}

// Seeds: the simulated register (firmware 2.3 and 2.2) answering tours of
// the operations.
static zvfuzz::SeedList seeds() {
    const zvfuzz::Bytes tours[] = {
        {0, 11, 12, 13, 14, 15, 9},                       // open, readings
        {0, 8, 1, 16, 8, 0, 10, 2, 6, 0x10},              // lock, poll, unlock, feed, internal
        {0, 1, 0xF0, 0x00, 8, 4, 0x00, 0x40, 3, 1, 2, 3, 5, 0x10, 0x01, 7, 0x00, 0x05},
        {0, 18},                                          // a whole receipt
        {0, 17, 2, 0x31, 0x32, 3, 0x00, 0x00, 16},        // keys, payment memory
    };
    zvfuzz::SeedList out;
    int n = 0;
    for (std::uint8_t version : {0x23, 0x22}) {
        for (const zvfuzz::Bytes& tour : tours) {
            zvfuzz::Recording rec;
            zvfuzz::Input in(tour, &rec);
            sim::Zelvar12Options options;
            options.versionByte = version;
            sim::Zelvar12Model model(options);
            model.setWallClock([] { return kBase; });
            zvfuzz::RecordingDevice device(model, rec);
            run(in, device);
            out.push_back({"tour" + std::to_string(++n), rec.bytes()});
        }
    }
    return out;
}
ZV_FUZZ_SEEDS(seeds)
