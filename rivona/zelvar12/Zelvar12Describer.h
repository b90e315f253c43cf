// Descriptions of ЗЕЛВАР-12 exchanges for the exchange log: what a request
// asks for (by the firmware map's names), what a data phase writes and what
// a reply means, decoded where that helps a field engineer (prices, texts,
// counts, modes). UTF-8, short, lowercase English; the device calls these
// only while its log is on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rivona/zelvar12/DateTime.h"
#include "rivona/zelvar12/Zelvar12Map.h"

namespace rivona::describer {

// The working-memory address by its name in the map, with the offset into
// a field or area: "RunByte", "KeyBuffer+1", "PriceArea+18"; empty when the
// map names nothing there.
std::string AddressName(const FirmwareMap& map, std::uint16_t address);
// An internal-memory byte's name ("state", "purchase count"); empty when unnamed.
std::string InternalName(std::uint8_t address);
// What the receipt keeps at a working-memory address: "purchase 2 price",
// "header line 1", "cash"; the map name where it is no receipt item.
std::string ItemName(const FirmwareMap& map, std::uint16_t address, int nameLines);
std::string ServiceName(std::uint16_t service);

// One request frame: "write block 0xF3EB PriceArea+18, 9 bytes, attempt 1".
std::string Request(const FirmwareMap& map, std::uint8_t command, std::uint8_t addressLow, std::uint8_t addressHigh,
                    std::uint8_t length, int attempt);

// What a block written to working memory is: "purchase 3 price 12.34,
// quantity 1.500", "header line 2 \"КАССА 1\"", "cash 500.00", "key 1 ВВ".
std::string WrittenBlock(const FirmwareMap& map, std::uint16_t address, const std::uint8_t* bytes, std::size_t n,
                         int nameLines, bool integerMode);
std::string WrittenInternal(std::uint8_t address, const std::uint8_t* bytes, std::size_t n);

// What data read from the register means ("firmware 2.3", "mode \"С запятой\"
// on", "register clock 14.05.24 10:30"); empty when nothing is known of it.
std::string ReadBlockValue(const FirmwareMap& map, std::uint16_t address, const std::uint8_t* bytes, std::size_t n);
std::string IdentityValue(std::uint16_t address, const std::uint8_t* bytes, std::size_t n);
std::string PaymentMemoryValue(std::uint16_t address, const std::uint8_t* bytes, std::size_t n);
std::string InternalValue(std::uint8_t address, std::uint8_t value);

// Register text (upper case, Cyrillic in KOI-7 N2 positions) as UTF-8, with
// trailing blanks cut.
std::string DeviceTextToUtf8(const std::uint8_t* bytes, std::size_t n);
// "14.05.24 10:30".
std::string ClockText(const DateTime& t);
// A key sequence of 1251 names as UTF-8 ("ВВ", ".,00").
std::string KeysText(const std::string& cp1251Sequence);

}  // namespace rivona::describer
