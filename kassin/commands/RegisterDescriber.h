// The exchange log's names for register "ЗЕЛВАР-15": what lies at an
// address of its memory map and what the bytes read there say, the execute
// codes with their decoded data, and the result codes with the driver's
// texts. The stored passwords and the mode password are never shown.
#pragma once

#include <cstdint>
#include <string>

#include "kassin/commands/TapeRecords.h"
#include "kassin/link/LinkDescriber.h"

namespace kassin {

class RegisterDescriber : public LinkDescriber {
public:
    std::string Data(std::uint8_t command, std::uint16_t address, const std::uint8_t* bytes,
                     std::size_t n) const override;
    std::string Execute(std::uint8_t code, const ExecuteData& data) const override;
    std::string Result(int code) const override;
    std::string MissingResult(const std::string& waited) const override;
    bool SecretExecute(std::uint8_t code) const override;
    bool SecretMemory(std::uint8_t command, std::uint16_t address, int count) const override;

protected:
    std::string MemoryName(std::uint8_t readCommand, std::uint16_t address, int count) const override;
};

// The one the register's link uses.
const RegisterDescriber& RegisterNames();

// An execute code's name without its data: "department", "close".
std::string ExecuteName(std::uint8_t code);
// A sale record as the log shows it: "free sale 1.23, department 2".
std::string DescribeSaleRecord(const SaleRecordBytes& record);
// A thousandths amount without trailing zeros: 12340 -> "12.34".
std::string ThousandthsText(std::int64_t value);

}  // namespace kassin
