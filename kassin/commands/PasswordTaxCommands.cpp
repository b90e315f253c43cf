#include "kassin/commands/PasswordTaxCommands.h"

#include <array>

#include "kassin/commands/MemoryReads.h"
#include "kassin/commands/RegisterMemoryMap.h"
#include "kassin/commands/ResultCodes.h"
#include "kassin/commands/TaxRecords.h"

namespace kassin {

int GetPassword(RegisterLink& link, int PasswordPurpose, int& Password) {
    std::array<std::uint8_t, 3> bytes{};
    if (!ReadBytes(link, memory::kSettingsRead, memory::StoredPasswordAddress(PasswordPurpose), bytes)) return kNoLink;
    Password = bytes[0] * 65536 + bytes[1] * 256 + bytes[2];
    return kOk;
}

int GetTax(RegisterLink& link, int TaxNumber, double& Tax, int& TaxSign) {
    if (!IsProgrammableTax(TaxNumber)) {
        Tax = 0;
        return kWrongTaxNumber;
    }
    std::array<std::uint8_t, 2> bytes{};
    if (!ReadBytes(link, memory::kSettingsRead, memory::TaxRecordAddress(TaxNumber), bytes)) return kNoLink;
    const TaxRecord record{bytes[0], bytes[1]};
    Tax = record.percent();
    TaxSign = record.kind();
    std::array<std::uint8_t, 2> mask{};
    if (!ReadBytes(link, memory::kSettingsRead, memory::kTaxMask, mask)) return kNoLink;
    if (!TaxIsSet(mask[0], mask[1], TaxNumber)) Tax = 0;
    return kOk;
}

}  // namespace kassin
