// The ЗЕЛВАР-15 side of kassin in a virtual machine for the fuzz targets:
// the register object on COM1 with any device at the far end, and the
// reading commands whose replies and records the targets feed.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "kassin/commands/PluRecords.h"
#include "kassin/link/UnsolicitedMessage.h"
#include "kassin/commands/Zelvar15Register.h"
#include "sim/core/VirtualSystem.h"

namespace zvfuzz {

struct Zelvar15Rig {
    static constexpr int kCom = 1;

    sim::VirtualSystem sys{1000};
    kassin::RecordingLinkAlerts alerts;
    kassin::Zelvar15Register reg{sys, alerts};

    explicit Zelvar15Rig(sim::DeviceModel& device) { sys.ports().attach(kCom, device); }
};

// A barcode event text: empty, the print request, or decimal digits (a
// message whose nibbles are not all decimal is noise and posts nothing).
inline void checkBarcodeEvent(const char* target, const std::string& event) {
    if (event.empty() || event == kassin::kPrintRequestText) return;
    bool decimal = true;
    for (unsigned char c : event) decimal = decimal && std::isdigit(c);
    ZV_FUZZ_EXPECT(target, decimal, "a barcode event of other than digits: " + event);
    ZV_FUZZ_EXPECT(target, event.size() <= 13, "a barcode of more than 13 digits: " + event);
}

// A PLU record read out must be writable back: its barcode text encodes to
// the same stored number (a stored number of 10^12 or more reads as none).
inline void checkPluBarcode(const char* target, const kassin::PluNameBytes& record) {
    const std::string barcode = kassin::DecodePluBarcode(record);
    std::uint64_t stored = 0;
    for (std::size_t i = 0; i < 5; ++i) stored = stored << 8 | record[kassin::kPluBarcodeOffset + i];
    kassin::PluNameBytes back{};
    ZV_FUZZ_EXPECT(target, kassin::EncodePluBarcode(barcode, back), "a barcode read out is refused: " + barcode);
    if (!barcode.empty() && stored < 1000000000000ull)
        for (std::size_t i = 0; i < 5; ++i)
            ZV_FUZZ_EXPECT(target, back[kassin::kPluBarcodeOffset + i] == record[kassin::kPluBarcodeOffset + i],
                           "a barcode writes back another number: " + barcode);
}

// The reading commands, by an operation byte and parameters from the input;
// the results are checked where they promise a range.
inline void readingCommand(const char* target, Input& in, kassin::Zelvar15Register& reg) {
    kassin::RegisterLink& link = reg.link;
    switch (in.byte() % 9) {
    case 0: {
        std::string version, fm, serial;
        int fiscal = 0, base = 0, digits = 0, session = 0;
        kassin::GetStatus(link, version, fm, serial, fiscal, base, digits, session);
        break;
    }
    case 1: {
        int a = 0, b = 0, c = 0;
        kassin::GetTime(link, a, b, c);
        kassin::GetDate(link, a, b, c);
        break;
    }
    case 2: {
        const int plu = 1 + in.word() % 5700;
        std::string name, barcode;
        double price = 0;
        int department = 0, sign = 0;
        if (kassin::GetRecord(link, plu, name, barcode, price, department, sign) == 0) {
            kassin::PluNameBytes record{};
            if (kassin::ReadPluName(link, plu, record)) checkPluBarcode(target, record);
        }
        break;
    }
    case 3: {
        reg.tape.ResetReadSale();
        const int limit = 1 + in.byte() % 40;
        for (int i = 0; i < limit; ++i) {
            kassin::TapeSale sale;
            if (reg.tape.ReadSale(sale) != 0 || sale.SaleNumber == 0) break;
            ZV_FUZZ_EXPECT(target, sale.RecordClass >= 1 && sale.RecordClass <= 4, "a record class outside 1 ... 4");
            // The PLU's stored barcode: at most 13 digits, whatever the memory holds.
            bool digits = true;
            for (unsigned char c : sale.BarCode) digits = digits && std::isdigit(c);
            ZV_FUZZ_EXPECT(target, digits, "a sale's barcode of other than digits: " + sale.BarCode);
            ZV_FUZZ_EXPECT(target, sale.BarCode.size() <= 13, "a sale's barcode of 14 digits: " + sale.BarCode);
        }
        break;
    }
    case 4: {
        double cash = 0;
        kassin::GetSumm(link, cash);
        break;
    }
    case 5: {
        double tax = 0;
        int sign = 0;
        kassin::GetTax(link, in.byte() % 18, tax, sign);
        break;
    }
    case 6: {
        std::string caption;
        int sign = 0;
        kassin::GetCaption(link, in.byte() % 8, caption, sign);
        break;
    }
    case 7: {
        int password = 0;
        kassin::GetPassword(link, in.byte() % 8, password);
        break;
    }
    case 8: {
        int mode = 0;
        reg.sales.ReadMode(mode);
        break;
    }
    }
}

}  // namespace zvfuzz
