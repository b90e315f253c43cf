/*
 * Turns requests to the register, and the bytes written to it or read from it, into short readable
 * phrases. An address is looked up first among the small fixed fields and then among the receipt
 * areas, and the match decides how the bytes are decoded. The firmware map is passed in on each
 * call, so one set of tables serves maps with different addresses. Name lines and whole-unit mode
 * also come from the caller and must match the image being described, or names and amounts are
 * split wrongly. An empty string means that there is no description.
 */
#include "rivona/zelvar12/Zelvar12Describer.h"

#include <cstdio>

#include "common/Cp1251.h"
#include "common/ExchangeLog.h"
#include "rivona/zelvar12/DeviceText.h"
#include "rivona/zelvar12/ReceiptImage.h"
#include "rivona/zelvar12/Zelvar12Codec.h"
#include "rivona/zelvar12/Zelvar12Keys.h"

namespace rivona::describer {
namespace {

// The receipt areas' layout, as the image writes it.
constexpr int kBlock = ReceiptImage::kBlockBytes;  // a header, footer or name line
constexpr int kPriceBytes = ReceiptImage::kPriceQuantityBytes;

// Fields of one or a few bytes, by their map names. Areas of purchases and
// lines are told apart in AreaOf.
struct Field {
    const char* name;
    // A pointer to member rather than an address: the field's place is read from whichever map the
    // caller hands in.
    std::uint16_t FirmwareMap::*at;
    int size;
};

// FieldAt takes the first entry that covers an address, so the order here would decide between two
// fields that overlap in some map.
const Field kFields[] = {
    {"DiscountModeByte", &FirmwareMap::DiscountModeByte, 1},
    {"RegisterNumber", &FirmwareMap::RegisterNumber, kRegisterNumberBytes},
    {"HeaderEndMark", &FirmwareMap::HeaderEndMark, 1},
    {"CommaModeByte", &FirmwareMap::CommaModeByte, 1},
    {"NameLinesByte", &FirmwareMap::NameLinesByte, 1},
    {"ReceiptFlag1", &FirmwareMap::ReceiptFlag1, 1},
    {"NoCashAmountFlag", &FirmwareMap::NoCashAmountFlag, 1},
    {"PrintStatus", &FirmwareMap::PrintStatus, 1},
    {"CommandByte", &FirmwareMap::CommandByte, 1},
    {"PurchaseCount", &FirmwareMap::PurchaseCount, 1},
    {"NonCashFlag", &FirmwareMap::NonCashFlag, 1},
    {"CashTendered", &FirmwareMap::CashTendered, kCashBytes},
    {"DiscountPercent", &FirmwareMap::DiscountPercent, 1},
    {"DrawerCash", &FirmwareMap::DrawerCash, kCashBytes},
    {"TapeState", &FirmwareMap::TapeState, 1},
    {"ControlByte", &FirmwareMap::ControlByte, 1},
    {"ReceiptFlag2", &FirmwareMap::ReceiptFlag2, 1},
    {"ReturnFlag", &FirmwareMap::ReturnFlag, 1},
    {"ReceiptFlag3", &FirmwareMap::ReceiptFlag3, 1},
    {"PaperStatus", &FirmwareMap::PaperStatus, 1},
    {"KeyBuffer", &FirmwareMap::KeyBuffer, kKeyBufferBytes},
    {"DiscountKind", &FirmwareMap::DiscountKind, 1},
    {"RunByte", &FirmwareMap::RunByte, 1},
    {"KeyCount", &FirmwareMap::KeyCount, 1},
    {"KeyPrefixByte", &FirmwareMap::KeyPrefixByte, 1},
    {"RequestByte", &FirmwareMap::RequestByte, 1},
    {"ClockArea", &FirmwareMap::ClockArea, kClockAreaBytes},
};

enum class Area { None, Kind, Price, Name, Footer, Header };

// Where an address falls among the receipt areas: offset counts bytes from the start of the area,
// and a null name goes with Area::None.
struct Place {
    Area area = Area::None;
    const char* name = nullptr;
    int offset = 0;
};

// Footer before header: on 2.3 the footer lies where 2.2 keeps header lines 5..7.
Place AreaOf(const FirmwareMap& m, std::uint16_t a) {
    // start + size is computed as int, so an area that reaches the top of the 16-bit address space
    // does not wrap round to 0.
    auto within = [a](std::uint16_t start, int size) { return a >= start && a < start + size; };
    // A list of lines ends in a 0 byte after its last line.
    if (within(m.KindArea, ReceiptImage::kMaxSlots)) return {Area::Kind, "KindArea", a - m.KindArea};
    if (within(m.PriceArea, kPriceBytes * ReceiptImage::kMaxSlots)) return {Area::Price, "PriceArea", a - m.PriceArea};
    if (within(m.FooterArea, kBlock * ReceiptImage::kMaxFooterLines + 1))
        return {Area::Footer, "FooterArea", a - m.FooterArea};
    if (within(m.HeaderArea, kBlock * ReceiptImage::kMaxHeaderLines + 1))
        return {Area::Header, "HeaderArea", a - m.HeaderArea};
    // Tested last, so an address that the footer or header range also covers is reported as
    // theirs.
    if (within(m.NameArea, kBlock * ReceiptImage::kNameAreaBlocks)) return {Area::Name, "NameArea", a - m.NameArea};
    return {};
}

// Finds the field that covers the address, not just one that starts there. offset is set only on a
// match, which is why callers start it at 0.
const Field* FieldAt(const FirmwareMap& m, std::uint16_t a, int& offset) {
    for (const Field& f : kFields) {
        const std::uint16_t start = m.*(f.at);
        if (a >= start && a < start + f.size) {
            offset = a - start;
            return &f;
        }
    }
    return nullptr;
}

// True only for the first byte of a field; an address further inside it does not match, unlike in
// FieldAt.
bool Is(const FirmwareMap& m, std::uint16_t FirmwareMap::*field, std::uint16_t a) { return m.*field == a; }

std::string WithOffset(const char* name, int offset) {
    return offset == 0 ? std::string(name) : std::string(name) + "+" + std::to_string(offset);
}

// The nibbles [first, first + count) of packed BCD as a whole number.
std::uint64_t Nibbles(const std::uint8_t* bytes, int first, int count) {
    // Even positions are high nibbles, odd ones low, so a number may start in the middle of a
    // byte. From the bytes 12 34, first 1 and count 2 give 23.
    std::uint64_t v = 0;
    for (int i = first; i < first + count; ++i) {
        const std::uint8_t b = bytes[i / 2];
        v = v * 10 + (i % 2 == 0 ? b >> 4 : b & 0x0F);
    }
    return v;
}

// 1234 with 2 decimals: "12.34"; with 0: "1234".
std::string Decimal(std::uint64_t value, int decimals) {
    std::string digits = std::to_string(value);
    if (decimals == 0) return digits;
    // Zeros are added until one digit is left before the point: 5 with 2 decimals becomes "005"
    // and then "0.05".
    if (digits.size() <= static_cast<std::size_t>(decimals))
        digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
    digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
    return digits;
}

std::string Quoted(const std::string& utf8) { return "\"" + utf8 + "\""; }

std::string Hex(std::uint8_t b) { return "0x" + common::hexByte(b); }

std::string Lines(const char* which, int offset, const std::uint8_t* bytes, std::size_t n) {
    // Only a block that starts on a line boundary is described. A single 0 byte there is the end
    // of the list; otherwise the block must be one whole line, whose first byte gives the width (2
    // is wide) and whose remaining bytes are the text.
    if (offset % kBlock != 0) return {};
    const int line = offset / kBlock + 1;
    if (n == 1 && bytes[0] == 0) return std::string("end of ") + which;
    if (n != static_cast<std::size_t>(kBlock)) return {};
    return std::string(which) + " line " + std::to_string(line) + (bytes[0] == 2 ? " wide " : " ") +
           Quoted(DeviceTextToUtf8(bytes + 1, kBlock - 1));
}

// Decodes a block only when it covers exactly one entry of its area, starting at the entry's first
// byte. For other shapes the result is empty, and WrittenBlock falls back to the byte count.
std::string AreaBlock(const Place& p, const std::uint8_t* bytes, std::size_t n, int nameLines, bool integerMode) {
    switch (p.area) {
    case Area::Kind: {
        if (n != 1) return {};
        const std::uint8_t k = bytes[0];
        std::string t = "purchase " + std::to_string(p.offset + 1) + " kind " + Hex(k);
        // Two ranges of eight departments each: 0x82 is department 3 with quantity 1, and 0x9A is
        // department 3 with its quantity left to the price entry.
        if (k >= 0x80 && k < 0x88) return t + ": department " + std::to_string(k - 0x80 + 1) + ", quantity 1";
        if (k >= 0x98 && k < 0xA0) return t + ": department " + std::to_string(k - 0x98 + 1);
        return t;
    }
    case Area::Price:
        if (n != kPriceBytes || p.offset % kPriceBytes != 0) return {};
        // Price and quantity are nine digits each and share the fifth byte: its high nibble ends
        // the price, its low nibble begins the quantity. Price digits 000001250 read as 12.50, or
        // 1250 in whole-unit mode; quantity digits 000001500 read as 1.500.
        return "purchase " + std::to_string(p.offset / kPriceBytes + 1) + " price " +
               Decimal(Nibbles(bytes, 0, 9), integerMode ? 0 : 2) + ", quantity " + Decimal(Nibbles(bytes, 9, 9), 3);
    case Area::Name: {
        const int block = kBlock * nameLines;
        // nameLines is tested first because a zero would make the remainder below a division by
        // zero.
        if (nameLines <= 0 || p.offset % block != 0 || n != static_cast<std::size_t>(block)) return {};
        std::string name;
        for (int i = 0; i < nameLines; ++i) {
            // The first byte of each line is not text and is skipped. The pieces are joined before
            // conversion, so a name that runs over several lines reads as one, and only its final
            // spaces are trimmed.
            const std::uint8_t* piece = bytes + kBlock * i + 1;
            for (int c = 0; c < kBlock - 1; ++c) name += static_cast<char>(piece[c]);
        }
        return "purchase " + std::to_string(p.offset / block + 1) + " name " +
               Quoted(DeviceTextToUtf8(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
    }
    case Area::Footer: return Lines("footer", p.offset, bytes, n);
    case Area::Header: return Lines("header", p.offset, bytes, n);
    case Area::None: break;
    }
    return {};
}

std::string FieldBlock(const FirmwareMap& m, std::uint16_t a, const std::uint8_t* bytes, std::size_t n,
                       bool integerMode) {
    if (Is(m, &FirmwareMap::CashTendered, a) && n == kCashBytes)
        return "cash " + Decimal(Nibbles(bytes, 0, 2 * kCashBytes), integerMode ? 0 : 2);
    // This write starts inside ClockArea, so it is recognised by its offset. Both bytes are BCD,
    // so their hex digits already read as the decimal time: 0x45 is minute 45.
    if (a == m.ClockArea + kClockMinutesOffset && n == 2)
        return "clock minutes " + common::hexByte(bytes[0]) + ", hours " + common::hexByte(bytes[1]);
    // Keys are numbered by their position in the buffer, from 1: a byte written at KeyBuffer + 2
    // is key 3. A key without a name is shown as its hex code.
    if (a >= m.KeyBuffer && a < m.KeyBuffer + kKeyBufferBytes) {
        if (n == static_cast<std::size_t>(kKeyBufferBytes) && a == m.KeyBuffer && SumLow(bytes, n) == 0)
            return "key buffer cleared";
        if (n != 1) return {};
        const std::string key = text::cp1251ToUtf8(KeyName(bytes[0]));
        return "key " + std::to_string(a - m.KeyBuffer + 1) + " " + (key.empty() ? Hex(bytes[0]) : key);
    }
    // The fields below are all one byte long; this check also keeps bytes[0] from being read in an
    // empty block.
    if (n != 1) return {};
    const std::uint8_t v = bytes[0];
    const std::string number = std::to_string(v);
    if (Is(m, &FirmwareMap::KeyPrefixByte, a)) return "key prefix " + number;
    if (Is(m, &FirmwareMap::KeyCount, a)) return "key count " + number;
    if (Is(m, &FirmwareMap::RunByte, a)) {
        // The run and lock values belong to the firmware map, so they are compared with the map's
        // members and not with constants.
        if (v == m.runKeysValue) return "run the keys";
        if (v == m.lockValue) return "lock the keyboard";
        if (v == 0) return "release the keyboard";
        return "run byte " + Hex(v);
    }
    if (Is(m, &FirmwareMap::ControlByte, a)) {
        if (v == kControlUnlockOn) return "unlock on";
        if (v == kControlSetMinutes) return "take the minutes from the key buffer";
        if (v == 0) return "control off";
        return "control " + Hex(v);
    }
    if (Is(m, &FirmwareMap::CommandByte, a)) return v == kCommandPrint ? "print command" : "command " + Hex(v);
    if (Is(m, &FirmwareMap::HeaderEndMark, a)) return "header end mark " + number;
    if (Is(m, &FirmwareMap::NameLinesByte, a)) return "name lines " + number;
    if (Is(m, &FirmwareMap::ReceiptFlag1, a)) return "receipt flag 1 = " + number;
    if (Is(m, &FirmwareMap::ReceiptFlag2, a)) return "receipt flag 2 = " + number;
    if (Is(m, &FirmwareMap::ReceiptFlag3, a)) return "receipt flag 3 = " + number;
    if (Is(m, &FirmwareMap::NoCashAmountFlag, a)) return v == 1 ? "no cash amount" : "cash amount given";
    if (Is(m, &FirmwareMap::DiscountKind, a))
        return v == 0 ? "no discount" : v == 1 ? "surcharge" : v == 2 ? "discount" : "discount kind " + number;
    if (Is(m, &FirmwareMap::DiscountPercent, a)) return "discount percent " + number;
    if (Is(m, &FirmwareMap::ReturnFlag, a)) return v == 1 ? "return receipt" : "sale receipt";
    if (Is(m, &FirmwareMap::PurchaseCount, a)) return "purchase count " + number;
    if (Is(m, &FirmwareMap::NonCashFlag, a)) return v == 1 ? "non-cash payment" : "cash payment";
    if (Is(m, &FirmwareMap::RequestByte, a)) return v == kRequestSeen ? "request seen" : "request byte " + number;
    return {};
}

}  // namespace

// Fields win over areas, so a field that lies within an area's range keeps its own name. Bytes
// after the first get their offset, as in "KeyBuffer+3"; an address in neither gives an empty
// string.
std::string AddressName(const FirmwareMap& map, std::uint16_t address) {
    int offset = 0;
    if (const Field* f = FieldAt(map, address, offset)) return WithOffset(f->name, offset);
    const Place p = AreaOf(map, address);
    return p.name ? WithOffset(p.name, p.offset) : std::string();
}

// Names the receipt item that an address belongs to, for any byte of the item and not just its
// first. Offsets become item numbers from 1: byte 4 of the third price entry is still "purchase 3
// price".
std::string ItemName(const FirmwareMap& map, std::uint16_t address, int nameLines) {
    int offset = 0;
    if (const Field* f = FieldAt(map, address, offset)) {
        // No offset is added here: whichever byte of the amount is meant, the item is the cash.
        if (f->at == &FirmwareMap::CashTendered) return "cash";
        return WithOffset(f->name, offset);
    }
    const Place p = AreaOf(map, address);
    const auto item = [](int n) { return std::to_string(n + 1); };
    switch (p.area) {
    case Area::Kind: return "purchase " + item(p.offset) + " kind";
    case Area::Price: return "purchase " + item(p.offset / kPriceBytes) + " price";
    case Area::Name:
        // Without a line count the size of one name is unknown and the division below would be by
        // zero, so the raw area offset is given instead.
        if (nameLines <= 0) return WithOffset(p.name, p.offset);
        return "purchase " + item(p.offset / (kBlock * nameLines)) + " name";
    case Area::Footer: return "footer line " + item(p.offset / kBlock);
    case Area::Header: return "header line " + item(p.offset / kBlock);
    case Area::None: break;
    }
    return {};
}

// An unknown address gives an empty name, which WrittenInternal and InternalValue replace with
// "value" and Request leaves out.
std::string InternalName(std::uint8_t address) {
    switch (address) {
    case kInternalState: return "state";
    case kInternalSubState: return "sub-state";
    case kInternalUnlock: return "unlock";
    case kInternalReceiptStarted: return "receipt started";
    case kInternalPurchaseCount: return "purchase count";
    case kInternalReceiptLoaded: return "receipt loaded";
    case kInternalEntryState: return "entry state";
    default: return {};
    }
}

std::string ServiceName(std::uint16_t service) {
    switch (service) {
    case kServiceStatusPoll: return "status poll";
    case kServiceStatusRefresh: return "status refresh";
    case kServiceFeedLine: return "feed one line";
    default: return {};
    }
}

std::string Request(const FirmwareMap& map, std::uint8_t command, std::uint8_t low, std::uint8_t high,
                    std::uint8_t length, int attempt) {
    // The frame carries the low address byte first: low 0x34 and high 0x12 make 0x1234.
    const auto address = static_cast<std::uint16_t>(low | (high << 8));
    std::string t;
    std::string name;
    bool withLength = true;
    switch (command) {
    case kCmdReadIdentity:
        t = "read identity " + common::hexWord(address);
        if (address == kIdentityVersionAddress) name = "version";
        break;
    case kCmdWriteBlock:
    case kCmdReadBlock:
        t = (command == kCmdWriteBlock ? "write block " : "read block ") + common::hexWord(address);
        name = AddressName(map, address);
        break;
    case kCmdRunService:
        t = "service " + common::hexWord(address);
        name = ServiceName(address);
        // A service is run, not transferred, so the length byte is left out of the text.
        withLength = false;
        break;
    case kCmdInternal:
        // For this command the high byte is the direction and not part of the address, so only the
        // low byte is shown and looked up.
        t = (high == 0x01 ? "internal write " : "internal read ") + Hex(low);
        name = InternalName(low);
        withLength = high == 0x01;
        break;
    case kCmdReadPaymentMemory: t = "read payment memory " + common::hexWord(address); break;
    default: t = "command " + Hex(command) + " " + common::hexWord(address); break;
    }
    if (!name.empty()) t += " " + name;
    if (withLength) t += ", " + common::plural(length, "byte");
    // An attempt of 0 adds nothing, so the text carries a number only when the caller passes a
    // positive one.
    if (attempt > 0) t += ", attempt " + std::to_string(attempt);
    return t;
}

std::string WrittenBlock(const FirmwareMap& map, std::uint16_t address, const std::uint8_t* bytes, std::size_t n,
                         int nameLines, bool integerMode) {
    int offset = 0;
    std::string t;
    // The choice depends on the address alone. A block inside a field whose length FieldBlock does
    // not know is not tried as an area; it ends as a plain byte count.
    if (FieldAt(map, address, offset) != nullptr || address == map.ClockArea + kClockMinutesOffset)
        t = FieldBlock(map, address, bytes, n, integerMode);
    else
        t = AreaBlock(AreaOf(map, address), bytes, n, nameLines, integerMode);
    return t.empty() ? common::plural(n, "byte") : t;
}

std::string WrittenInternal(std::uint8_t address, const std::uint8_t* bytes, std::size_t n) {
    const std::string name = InternalName(address);
    // bytes[0] is read only when there is exactly one byte; any other length, zero included, gives
    // just the count.
    if (n != 1) return common::plural(n, "byte");
    return (name.empty() ? "value" : name) + " " + std::to_string(bytes[0]);
}

// Describes what a read returned. One-byte fields are matched only for reads of one byte, and
// longer ones only when read whole from their first byte; for the rest the result is empty.
std::string ReadBlockValue(const FirmwareMap& m, std::uint16_t a, const std::uint8_t* bytes, std::size_t n) {
    if (n == 0) return {};
    const std::uint8_t v = bytes[0];
    if (n == 1) {
        if (Is(m, &FirmwareMap::CommaModeByte, a))
            return v == 1 ? "mode \"С запятой\" on" : "mode \"С запятой\" off: whole units";
        if (Is(m, &FirmwareMap::DiscountModeByte, a))
            return std::string("parameter \"Разрешение скидки\" ") + ((v >> 4) == 1 ? "on" : "off");
        if (Is(m, &FirmwareMap::TapeState, a))
            return v == kTapeMustBePrinted ? "tape state 3: the control tape must be printed out"
                                           : "tape state " + std::to_string(v);
        if (Is(m, &FirmwareMap::PrintStatus, a))
            return v == kPrintStatusNoPaper ? "print status 2: no paper" : "print status " + std::to_string(v);
        if (Is(m, &FirmwareMap::PaperStatus, a))
            return (v & kPaperMissingBit) ? "paper status " + Hex(v) + ": no paper"
                                          : "paper status " + Hex(v) + ": paper in";
        if (Is(m, &FirmwareMap::RunByte, a)) return v == 0 ? "keys done" : "keys running (" + Hex(v) + ")";
        if (Is(m, &FirmwareMap::ReturnFlag, a)) return "return flag " + std::to_string(v);
    }
    if (Is(m, &FirmwareMap::RegisterNumber, a) && n == kRegisterNumberBytes)
        return "register number " + std::to_string(FromBcd(bytes, kRegisterNumberBytes));
    if (Is(m, &FirmwareMap::DrawerCash, a) && n == kCashBytes) return "drawer cash " + Decimal(FromBcd(bytes, kCashBytes), 2);
    if (Is(m, &FirmwareMap::ClockArea, a) && n == kClockAreaBytes) return "register clock " + ClockText(ClockAreaTime(bytes));
    return {};
}

std::string IdentityValue(std::uint16_t address, const std::uint8_t* bytes, std::size_t n) {
    // Only the version address has a meaning here, and an empty answer is refused before bytes[0]
    // is read.
    if (address != kIdentityVersionAddress || n == 0) return {};
    if (bytes[0] == 0x22) return "firmware 2.2";
    if (bytes[0] == 0x23) return "firmware 2.3";
    return "version byte " + Hex(bytes[0]) + ": not supported";
}

std::string PaymentMemoryValue(std::uint16_t address, const std::uint8_t* bytes, std::size_t n) {
    if (n == 0) return {};
    // The single byte at address 0 also tells where the records start, so it is handled before the
    // general case: 0xF7 means from 2048, any other value from 0.
    if (address == 0 && n == 1)
        return bytes[0] == 0xF7 ? "records from 2048"
                                : bytes[0] == 0xFF ? "records from 0, may be free" : "records from 0, record used";
    bool allFree = true;
    for (std::size_t i = 0; i < n; ++i) allFree = allFree && bytes[i] == 0xFF;
    // One 0xFF byte proves little, since a used record may contain it, hence "may be free". A
    // longer read is called free only if all its bytes are 0xFF; one different byte makes the
    // record used.
    if (n == 1) return allFree ? "may be free" : "record used";
    return allFree ? "record free" : "record used";
}

std::string InternalValue(std::uint8_t address, std::uint8_t v) {
    if (address == kInternalState) {
        // Four values count as idle: 5, 6, 0x30 and 0x31. The raw value is shown in either case.
        const bool idle = v == 5 || v == 6 || v == 0x30 || v == 0x31;
        return "state " + Hex(v) + (idle ? ": idle in \"Касса\"" : ": not idle in \"Касса\"");
    }
    const std::string name = InternalName(address);
    return (name.empty() ? "value" : name) + " " + Hex(v);
}

std::string DeviceTextToUtf8(const std::uint8_t* bytes, std::size_t n) {
    // The register's letters back to the 1251 upper-case letters they came from.
    static const auto inverse = [] {
        // Built on the first call and reused. Each byte first maps to itself, so digits, spaces
        // and signs pass through; then the codes that ToDeviceChar gives for the letters 0xC0 to
        // 0xDF are pointed back at those letters. If two letters shared a code, the later one
        // would be kept.
        std::string table(256, '\0');
        for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = static_cast<char>(i);
        for (int c = 0xC0; c <= 0xDF; ++c) table[ToDeviceChar(static_cast<std::uint8_t>(c))] = static_cast<char>(c);
        return table;
    }();
    std::string cp1251;
    cp1251.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = bytes[i];
        // Bytes outside 0x20..0x7F are shown as a dot, one for one, so the text keeps its length
        // and control bytes do not reach it.
        cp1251 += b < 0x20 || b > 0x7F ? '.' : inverse[b];
    }
    // Drops the padding at the end but keeps leading and inner spaces. Text of spaces alone finds
    // no last character and is erased from 0, leaving an empty string.
    const std::size_t end = cp1251.find_last_not_of(' ');
    cp1251.erase(end == std::string::npos ? 0 : end + 1);
    return text::cp1251ToUtf8(cp1251);
}

std::string ClockText(const DateTime& t) {
    char s[32];
    // The remainders keep each part to two digits, so year 2031 prints as 31 and the text fits the
    // buffer even for odd clock values.
    std::snprintf(s, sizeof s, "%02d.%02d.%02d %02d:%02d", t.day % 100, t.month % 100, t.year % 100, t.hour % 100,
                  t.minute % 100);
    return s;
}

std::string KeysText(const std::string& cp1251Sequence) { return text::cp1251ToUtf8(cp1251Sequence); }

}  // namespace rivona::describer
