// kassin's commands on any memory contents of a ЗЕЛВАР-15: the simulated
// register, with a shift on its tape, serves memory that the input patches
// (records, shift record, PLU prices, names and barcodes, taxes, captions,
// counters) through the real link, and the reading commands decode it: the
// control-tape walk, the PLU records, the cash sum, the status, the taxes.
// Nothing may crash or hang, a PLU record read out can be written back, a
// sale's barcode is digits.
//
// Input: operations: 0 patches memory (space, 16-bit address, length, bytes),
// anything else runs a reading command with its parameters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "SeedFiles.h"
#include "Zelvar15Rig.h"
#include "sim/zelvar15/Zelvar15Model.h"
#include "sim/zelvar15/Zelvar15Tape.h"

namespace {

const char* kTarget = "zelvar15_records";
constexpr int kMaxOperations = 24;

// The register's shift before the input's patches.
const char* kShift =
    "shift 14.05.24 09:00\n"
    "tape-number 7 A\n"
    "plu 1 12.50 dept 2 name \"BREAD\" barcode 460123456789\n"
    "plu 2 3.20 name \"SALT\"\n"
    "plu 4097 99.99 dept 8 sign 1 name \"EXT\" barcode 000000000001\n"
    "tax 1 20\n"
    "tax 2 -5 kind 1\n"
    "counter 1 1500.00\n"
    "tape\n"
    "sale 10.00 dept 1 at 09:05\n"
    "plu-sale 1 2.000 tax 1\n"
    "sale 5.00 return at 09:10\n"
    "sale 7.00 credit tax 2 at 09:12 class 2\n"
    "receipt\n"
    "plu-sale 2 1.500 at 09:20\n"
    "plu-sale 4097 1.000\n";

void run(zvfuzz::Input& in) {
    sim::Zelvar15Model model;
    std::string error;
    if (!sim::Zelvar15Tape(model.memory()).loadScript(kShift, error)) zvfuzz::fail(kTarget, "shift script: " + error);
    zvfuzz::Zelvar15Rig rig(model);
    if (rig.reg.link.OpenLink(zvfuzz::Zelvar15Rig::kCom, 0) != 0) zvfuzz::fail(kTarget, "the link did not open");
    for (int n = 0; n < kMaxOperations && !in.empty(); ++n) {
        if (in.byte() % 4 == 0) {
            const auto space = static_cast<sim::Zelvar15Space>(in.byte() % 4);
            const std::uint16_t address = in.word();
            const zvfuzz::Bytes bytes = in.take(in.byte() % 64);
            for (std::size_t i = 0; i < bytes.size(); ++i)
                model.memory().set(space, static_cast<std::uint16_t>(address + i), bytes[i]);
        } else {
            zvfuzz::readingCommand(kTarget, in, rig.reg);
        }
    }
    rig.reg.link.CloseLink();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zvfuzz::Input in(data, size);
    run(in);
    return 0;
}

// Seeds: the reading commands over the shift as it is, and over records
// written as the register writes them (a receipt's first record, a PLU sale
// of the extension module, a full tape position).
static zvfuzz::SeedList seeds() {
    return {
        {"walk", {1, 3, 40, 1, 4, 1, 0}},                                       // tape walk, cash, status
        {"plus", {1, 2, 0x00, 0x01, 1, 2, 0x00, 0x02, 1, 2, 0x10, 0x01, 1, 2, 0x00, 0x05}},
        {"taxes", {1, 5, 1, 1, 5, 2, 1, 6, 0, 1, 7, 3, 1, 1, 1, 8}},
        {"patched-tape",
         {0, 2, 0x00, 0x80, 12, 0x47, 0xFA, 0x04, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00,   // two tape records
          1, 3, 10, 1, 4}},
        {"patched-plu", {0, 3, 0x00, 0x10, 16, 'B', 'R', 'E', 'A', 'D', ' ', ' ', ' ', ' ', ' ', ' ',
                         0x00, 0x6B, 0x2C, 0x8B, 0x75, 1, 2, 0x00, 0x01}},
    };
}
ZV_FUZZ_SEEDS(seeds)
