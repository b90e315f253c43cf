#include "kassin/commands/PluCommands.h"

#include <algorithm>
#include <cmath>

#include "kassin/commands/MemoryReads.h"
#include "kassin/commands/NumberFormat.h"
#include "kassin/commands/RegisterMemoryMap.h"
#include "kassin/commands/ResultCodes.h"

namespace kassin {
namespace {

// Extension-memory records are written byte by byte, the others as one block.
template <std::size_t N>
bool WritePluRecord(RegisterLink& link, const memory::PluLocation& where, const std::array<std::uint8_t, N>& bytes) {
    if (where.extension) {
        for (std::size_t i = 0; i < N; ++i)
            if (!link.WriteMemoryByte(where.writeSpace, static_cast<std::uint16_t>(where.address + i), bytes[i]))
                return false;
        return true;
    }
    // WriteMemoryBlock is given no data pointer: the bytes it sends must already lie in the reply
    // buffer, so no other link call may come between this copy and the write.
    std::copy(bytes.begin(), bytes.end(), link.ReplyBuffer().begin());
    return link.WriteMemoryBlock(where.writeSpace, where.address, static_cast<int>(N));
}

}  // namespace

bool ValidPlu(int plu) { return plu >= 1 && plu <= memory::kExtendedBasePlu; }

int CheckPluMemory(RegisterLink& link, int plu) {
    if (plu <= memory::kBasePlu) return kOk;
    bool present = false;
    if (!ReadExtensionPresent(link, present)) return kNoLink;
    return present ? kOk : kNoExtensionModule;
}

bool ReadPluPrice(RegisterLink& link, int plu, PluPrice& price) {
    const memory::PluLocation where = memory::PluPriceLocation(plu);
    PluPriceBytes bytes{};
    if (!ReadBytes(link, where.readSpace, where.address, bytes)) return false;
    price = PluPrice::FromBytes(bytes);
    return true;
}

bool ReadPluName(RegisterLink& link, int plu, PluNameBytes& record) {
    const memory::PluLocation where = memory::PluNameLocation(plu);
    return ReadBytes(link, where.readSpace, where.address, record);
}

int GetRecord(RegisterLink& link, int PLUNumber, std::string& Name, std::string& BarCode, double& Price,
              int& Department, int& PLUSign) {
    if (!ValidPlu(PLUNumber)) return kWrongPluNumber;
    if (const int reachable = CheckPluMemory(link, PLUNumber); reachable != kOk) return reachable;
    PluNameBytes record{};
    if (!ReadPluName(link, PLUNumber, record)) return kNoLink;
    Name = DecodePluName(record);
    BarCode = DecodePluBarcode(record);
    PluPrice price;
    if (!ReadPluPrice(link, PLUNumber, price)) return kNoLink;
    if (price.valid()) {
        Price = price.price();
        Department = price.department();
        PLUSign = price.sign();
    } else {
        Price = 0;
        Department = 1;
        PLUSign = 1;
    }
    return kOk;
}

int SetRecord(RegisterLink& link, int PLUNumber, const std::string& Name, const std::string& BarCode, double Price,
              int Department, int PLUSign) {
    std::uint8_t shift = 0;
    if (!ReadShiftByte(link, shift)) return kNoLink;
    if (shift != memory::kNoShift) return kShiftOpenWhileProgramming;
    if (!ValidPlu(PLUNumber)) return kWrongPluNumber;
    if (!ReadShiftByte(link, shift)) return kNoLink;   // read once more; the value is not used
    if (const int reachable = CheckPluMemory(link, PLUNumber); reachable != kOk) return reachable;

    PluNameBytes current{};
    if (!ReadPluName(link, PLUNumber, current)) return kNoLink;
    PluNameBytes wanted{};
    EncodePluName(Name, wanted);
    if (!EncodePluBarcode(BarCode, wanted)) return kBarcodeCheckDigit;

    // Price and department are checked before anything is written, so that a
    // refused record leaves the register as it was.
    if (!(Price >= 0) || !std::isfinite(Price) || DigitsAfterComma(Price) > 2) return kWrongPrice;
    if (Department < 1 || Department > 8) return kWrongDepartment;

    if (wanted != current && !WritePluRecord(link, memory::PluNameLocation(PLUNumber), wanted)) return kNoLink;

    const PluPriceBytes newPrice = EncodePluPrice(Price, Department, PLUSign);
    const memory::PluLocation where = memory::PluPriceLocation(PLUNumber);
    PluPriceBytes currentPrice{};
    if (!ReadBytes(link, where.readSpace, where.address, currentPrice)) return kNoLink;
    if (newPrice != currentPrice && !WritePluRecord(link, where, newPrice)) return kNoLink;
    return kOk;
}

}  // namespace kassin
