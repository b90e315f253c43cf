// The memory of the simulated register "ЗЕЛВАР-15": four spaces of 64 KiB
// each (settings, goods-base extension, tape, PLU names), addressed with
// 16 bits that wrap, and the addresses the register itself gives meaning to.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

enum class Zelvar15Space { Settings, Extension, Tape, PluNames };

// "settings", "extension", "tape", "plu-names".
const char* spaceName(Zelvar15Space space);

namespace zv15 {
// Settings memory.
inline constexpr std::uint16_t kOpenDepartments = 0x0010;
inline constexpr std::uint16_t kTaxMask = 0x0011;
inline constexpr std::uint16_t kMode = 0x0013;
inline constexpr std::uint16_t kDigitCapacity = 0x0014;
inline constexpr std::uint16_t kTapeNumber = 0x0015;
inline constexpr std::uint16_t kTaxRecords = 0x0017;     // + 2t
inline constexpr std::uint16_t kCaptions = 0x0043;       // + 17p
inline constexpr std::uint16_t kCounters[4] = {0x0134, 0x0139, 0x013E, 0x0143};
inline constexpr std::uint16_t kTapeWritePosition = 0x01FC;
inline constexpr std::uint16_t kReceiptRecords = 0x0200;
inline constexpr int kReceiptCapacity = (0x07FB - 0x0200) / 6;   // records that fit below 0x07FB
inline constexpr std::uint16_t kExtensionModule = 0x07FB;
inline constexpr std::uint16_t kPasswordFlag = 0x07FC;
inline constexpr std::uint16_t kProgramVersion = 0x07FF;
// Stored passwords by purpose 0 ... 5.
inline constexpr std::uint16_t kPasswords[6] = {0x0128, 0x012B, 0x012E, 0x0131, 0x011F, 0x0122};
// Tape memory.
inline constexpr std::uint16_t kHalfA = 0x0000;
inline constexpr std::uint16_t kHalfB = 0x3C80;
inline constexpr std::uint16_t kHalfBytes = 0x3C80;
inline constexpr std::uint16_t kRecordsOffset = 0x0080;
inline constexpr int kTapeCapacity = (kHalfBytes - kRecordsOffset) / 6;   // 2560
inline constexpr std::uint16_t kPluPrices = 0x7900;
inline constexpr std::uint16_t kSerialNumber = 0xBF80;
inline constexpr std::uint16_t kFiscalMode = 0xBF90;
// Extension memory.
inline constexpr std::uint16_t kExtPluPrices = 0x02B0;
inline constexpr std::uint16_t kExtPluNames = 0x1BC0;
}  // namespace zv15

class Zelvar15Memory {
public:
    static constexpr std::size_t kSpaceBytes = 0x10000;

    // A register as it leaves the factory: see reset().
    Zelvar15Memory();

    // Departments all open, no taxes programmed, mode 1, 6 digits, tape 1
    // on half A with no shift open, extension module present, password R
    // entered, program version 2.3, passwords 0 ... 5 = their purpose,
    // serial number 00000001, not fiscalised, every PLU empty.
    void reset();

    std::uint8_t get(Zelvar15Space space, std::uint16_t address) const;
    void set(Zelvar15Space space, std::uint16_t address, std::uint8_t value);
    std::vector<std::uint8_t> read(Zelvar15Space space, std::uint16_t address, std::size_t count) const;
    void write(Zelvar15Space space, std::uint16_t address, const std::vector<std::uint8_t>& bytes);
    // Big-endian numbers.
    std::uint32_t number(Zelvar15Space space, std::uint16_t address, std::size_t bytes) const;
    void setNumber(Zelvar15Space space, std::uint16_t address, std::size_t bytes, std::uint32_t value);

    // Settings the register itself uses.
    std::uint16_t activeHalf() const;           // bit 0 of the tape number's second byte: half A
    bool shiftOpen() const;
    std::uint16_t tapeWritePosition() const;
    void setTapeWritePosition(std::uint16_t position);

    // A byte that set() changed while a journal was kept (so that the model
    // can hold an effect back and show it later).
    struct Change {
        Zelvar15Space space;
        std::uint16_t address;
        std::uint8_t before, after;
    };
    // nullptr: none kept.
    void keepJournal(std::vector<Change>* journal) { journal_ = journal; }

private:
    std::array<std::vector<std::uint8_t>, 4> spaces_;
    std::vector<Change>* journal_ = nullptr;
};

}  // namespace sim
