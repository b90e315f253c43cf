/*
 * Fills the simulated register's memory with shifts, PLUs, taxes, counters and sale records,
 * either through direct calls or from a small line-based script. loadScript feeds lines to
 * runScriptLine, which checks the words and calls the matching method; those methods use the
 * encoders and write the bytes to memory. Sales go to the tape or the receipt, depending on a
 * choice that lasts from line to line. The tape's end is a position stored in memory, whereas the
 * receipt's end is found by scanning for an empty record. A shift is normally opened before tape
 * records are added, since opening one moves the position back to the start.
 */
#include "sim/zelvar15/Zelvar15Tape.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "common/Cp1251.h"

namespace sim {
namespace {

// Splits at blanks, tabs and carriage returns. A word that starts with a quote runs to the next
// quote, or to the end of the line if there is none, and "" gives an empty word.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        // Only a # at the start of a word begins a comment; inside a word or quotes it is an
        // ordinary character.
        if (i >= line.size() || line[i] == '#') break;
        std::string word;
        if (line[i] == '"') {
            const std::size_t end = line.find('"', i + 1);
            word = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? line.size() : end + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
        }
        out.push_back(word);
    }
    return out;
}

bool number(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return *end == '\0';
}

bool integer(const std::string& s, int& out) {
    double d = 0;
    // Accepts any spelling of a whole number that strtod reads, so "5.0" and "1e3" pass and "5.5"
    // does not.
    if (!number(s, d) || d != std::floor(d)) return false;
    out = static_cast<int>(d);
    return true;
}

bool clockTime(const std::string& s, int& hour, int& minute) {
    return std::sscanf(s.c_str(), "%d:%d", &hour, &minute) == 2 && hour >= 0 && hour < 24 && minute >= 0 &&
           minute < 60;
}

// The year may be written 24 or 2024, since toBcd later keeps only its last two digits.
bool shortDate(const std::string& s, int& day, int& month, int& year) {
    return std::sscanf(s.c_str(), "%d.%d.%d", &day, &month, &year) == 3;
}

// The options shared by sale and plu-sale, from word `from` on.
bool saleOptions(const std::vector<std::string>& w, std::size_t from, SaleEntry& e, std::string& error) {
    for (std::size_t i = from; i < w.size(); ++i) {
        // k stays bound to the keyword while i moves on to its value, so a bad value as in "dept
        // x" is reported as unexpected 'dept'.
        const std::string& k = w[i];
        const bool hasValue = i + 1 < w.size();
        if (k == "return") e.isReturn = true;
        else if (k == "credit") e.credit = true;
        else if (k == "dept" && hasValue && integer(w[++i], e.department)) {}
        else if (k == "tax" && hasValue && integer(w[++i], e.tax)) {}
        else if (k == "class" && hasValue && integer(w[++i], e.recordClass)) {}
        else if (k == "at" && hasValue) {
            int h = 0, m = 0;
            if (!clockTime(w[++i], h, m)) return error = "bad time " + w[i], false;
            // A time marks this sale as the first record of a receipt; "at 08:30" gives 510.
            // Without it the field stays -1 and no time is encoded.
            e.startMinutes = h * 60 + m;
        } else {
            return error = "unexpected '" + k + "'", false;
        }
    }
    return true;
}

}  // namespace

// Writes the shift record at the start of the active half and moves the write position just behind
// the header area. Older sale records are not erased; the count merely starts again at zero and
// new records overwrite them.
void Zelvar15Tape::openShift(const ShortDateTime& opened) {
    const auto record = encodeShiftRecord(opened);
    memory_.write(Zelvar15Space::Tape, memory_.activeHalf(), std::vector<std::uint8_t>(record.begin(), record.end()));
    memory_.setTapeWritePosition(static_cast<std::uint16_t>(memory_.activeHalf() + zv15::kRecordsOffset));
}

// Overwrites only the first byte of the shift record, the opening day; 0xFF cannot be a BCD day.
// The sale records and the write position stay.
void Zelvar15Tape::closeShift() { memory_.set(Zelvar15Space::Tape, memory_.activeHalf(), 0xFF); }

void Zelvar15Tape::setTapeNumber(int number, bool halfA) {
    // The lowest bit of the number carries the half: odd for A, even for B. Asking for 12 in half
    // A stores 13, and 13 in half B stores 12.
    number = (number & 0xFFFE) | (halfA ? 1 : 0);
    // Compared before the new number is stored, while activeHalf() still gives the old half. The
    // write position is reset only if the half really changes, so renumbering within a half keeps
    // its records.
    const bool halfChanges = memory_.activeHalf() != (halfA ? zv15::kHalfA : zv15::kHalfB);
    memory_.setNumber(Zelvar15Space::Settings, zv15::kTapeNumber, 2, static_cast<std::uint32_t>(number));
    if (halfChanges) memory_.setTapeWritePosition(static_cast<std::uint16_t>(memory_.activeHalf() + zv15::kRecordsOffset));
}

// PLUs up to 4096 have their price in the tape space and their name in a space of its own; 4096
// names of 16 bytes fill its 16-bit addresses exactly. Higher numbers keep both in the extension,
// counted from 4097. PLU 5 has its price 16 bytes into the price table and its name at address 64.
// The number must be at least 1; the script checks this before calling.
void Zelvar15Tape::setPlu(int plu, const std::string& name1251, const std::string& barcodeDigits, double price,
                          int department, int sign) {
    // Rounded, not cut: 19.99 * 100 comes out slightly below 1999 in floating point and would lose
    // a hundredth.
    const auto hundredths = static_cast<std::uint32_t>(std::llround(price * 100.0));
    const auto priceRecord = encodePluPrice(hundredths, department, sign);
    const auto nameRecord = encodePluName(name1251, barcodeDigits);
    const bool extension = plu > 4096;
    const Zelvar15Space space = extension ? Zelvar15Space::Extension : Zelvar15Space::Tape;
    const auto priceAt = extension ? static_cast<std::uint16_t>(zv15::kExtPluPrices + 4 * (plu - 4097))
                                   : static_cast<std::uint16_t>(zv15::kPluPrices + 4 * (plu - 1));
    const auto nameAt = extension ? static_cast<std::uint16_t>(zv15::kExtPluNames + 16 * (plu - 4097))
                                  : static_cast<std::uint16_t>(16 * (plu - 1));
    memory_.write(space, priceAt, std::vector<std::uint8_t>(priceRecord.begin(), priceRecord.end()));
    memory_.write(extension ? Zelvar15Space::Extension : Zelvar15Space::PluNames, nameAt,
                  std::vector<std::uint8_t>(nameRecord.begin(), nameRecord.end()));
}

// Tax 1 has its record two bytes after kTaxRecords and its flag in bit 0 of the mask. With
// programmed false the record is still written and only the flag is cleared.
void Zelvar15Tape::setTax(int tax, double percent, int kind, bool programmed) {
    const auto record = encodeTax(percent, kind);
    memory_.write(Zelvar15Space::Settings, static_cast<std::uint16_t>(zv15::kTaxRecords + 2 * tax),
                  std::vector<std::uint8_t>(record.begin(), record.end()));
    // The mask is read, changed in one bit and written back, so the flags of the other taxes
    // survive.
    std::uint32_t mask = memory_.number(Zelvar15Space::Settings, zv15::kTaxMask, 2);
    const std::uint32_t bit = 1u << (tax - 1);
    mask = programmed ? (mask | bit) : (mask & ~bit);
    memory_.setNumber(Zelvar15Space::Settings, zv15::kTaxMask, 2, mask & 0xFFFF);
}

// Counter 4 is a plain four-byte number of hundredths; counters 1 to 3 have a fifth byte in front
// for larger sums.
void Zelvar15Tape::setCounter(int counter, double value) {
    const std::uint16_t at = zv15::kCounters[counter - 1];
    const auto hundredths = static_cast<std::uint64_t>(std::llround(value * 100.0));
    if (counter == 4) {
        memory_.setNumber(Zelvar15Space::Settings, at, 4, static_cast<std::uint32_t>(hundredths));
        return;
    }
    // b0 counts tens of millions, b1 ... b4 the rest in hundredths.
    const std::uint64_t tens = hundredths / 1000000000ull;
    memory_.set(Zelvar15Space::Settings, at, static_cast<std::uint8_t>(tens));
    // The remainder is below 1000000000 and so fits four bytes. 25000000.50 is 2500000050
    // hundredths: the first byte gets 2, the other four 500000050.
    memory_.setNumber(Zelvar15Space::Settings, static_cast<std::uint16_t>(at + 1), 4,
                      static_cast<std::uint32_t>(hundredths - tens * 1000000000ull));
}

void Zelvar15Tape::addTapeRecord(const SaleRecord& record) {
    const std::uint16_t at = memory_.tapeWritePosition();
    memory_.write(Zelvar15Space::Tape, at, std::vector<std::uint8_t>(record.begin(), record.end()));
    // The position moves by one record only after the bytes are written; tapeRecords counts from
    // this position, so each record added must advance it by six.
    memory_.setTapeWritePosition(static_cast<std::uint16_t>(at + 6));
}

void Zelvar15Tape::addReceiptRecord(const SaleRecord& record) {
    // No position is stored for the receipt: the next free slot is the one after the records that
    // receiptRecords finds.
    const auto at = static_cast<std::uint16_t>(zv15::kReceiptRecords + 6 * receiptRecords());
    memory_.write(Zelvar15Space::Settings, at, std::vector<std::uint8_t>(record.begin(), record.end()));
}

int Zelvar15Tape::tapeRecords() const {
    // The distance from the first record slot of the active half to the write position, in records
    // of six bytes.
    return (memory_.tapeWritePosition() - memory_.activeHalf() - zv15::kRecordsOffset) / 6;
}

// Counts up to the first record of six zero bytes or up to the capacity, so anything behind an
// empty slot is not counted.
int Zelvar15Tape::receiptRecords() const {
    int k = 0;
    while (k < zv15::kReceiptCapacity) {
        const auto bytes = memory_.read(Zelvar15Space::Settings, static_cast<std::uint16_t>(zv15::kReceiptRecords + 6 * k), 6);
        bool empty = true;
        for (auto b : bytes) empty = empty && b == 0;
        if (empty) break;
        ++k;
    }
    return k;
}

// Returns the cash the tape should add up to, in hundredths: returns are subtracted and credit
// sales left out. The same seed gives the same tape, so the number and order of the next() calls
// are part of the result; an extra call changes everything after it.
long long Zelvar15Tape::fillFullTape(unsigned seed) {
    if (!memory_.shiftOpen()) openShift(ShortDateTime{1, 7, 24, 8, 0, 0});
    // Starts again at the first slot even if a shift was already open with records on the tape.
    memory_.setTapeWritePosition(static_cast<std::uint16_t>(memory_.activeHalf() + zv15::kRecordsOffset));
    unsigned state = seed ? seed : 1;
    auto next = [&state](unsigned n) {
        state = state * 1103515245u + 12345u;
        // Uses the upper bits, because the low bits of such a generator repeat after very few
        // steps. The unsigned multiplication wraps by design.
        return (state >> 16) % n;
    };
    constexpr int kPlus = 60;
    std::vector<long long> pluPrice(kPlus + 1);
    for (int p = 1; p <= kPlus; ++p) {
        // Prices run from 0.50 to 500.49. They are kept in pluPrice as whole hundredths so that
        // the total below is exact; index 0 is unused, as PLU numbers start at 1.
        pluPrice[static_cast<std::size_t>(p)] = 50 + static_cast<long long>(next(50000));
        // Every fourth PLU gets a twelve-digit barcode, such as 460000001004 for PLU 4; the others
        // are written without one.
        setPlu(p, "PLU " + std::to_string(p), p % 4 == 0 ? "46000000" + std::to_string(1000 + p) : std::string(),
               pluPrice[static_cast<std::size_t>(p)] / 100.0, 1 + p % 8);
    }
    long long cash = 0;
    bool receiptIsReturn = false;
    for (int k = 0; k < zv15::kTapeCapacity; ++k) {
        SaleEntry e;
        if (k % 5 == 0) {
            // Five records make a receipt and each receipt starts a minute after the last: record
            // 0 at 08:00, record 5 at 08:01. The remainder carries the time past midnight.
            e.startMinutes = (8 * 60 + k / 5) % 1440;
            // Drawn once per receipt, about one in 40, and kept for its five records, so that a
            // receipt does not mix sales and returns. Credit is drawn for each record instead.
            receiptIsReturn = next(40) == 0;
        }
        e.isReturn = receiptIsReturn;
        e.credit = next(25) == 0;
        const long long sign = e.isReturn ? -1 : 1;
        // Every third record is a PLU sale. Its quantity is a whole number from 1 to 3, so the
        // cast in the sum loses nothing.
        if (k % 3 == 2) {
            e.plu = true;
            e.pluNumber = 1 + static_cast<int>(next(kPlus));
            e.quantity = 1 + next(3);
            if (!e.credit)
                cash += sign * pluPrice[static_cast<std::size_t>(e.pluNumber)] * static_cast<long long>(e.quantity);
        } else {
            e.amountHundredths = 100 + next(100000);
            e.department = 1 + static_cast<int>(next(8));
            if (!e.credit) cash += sign * static_cast<long long>(e.amountHundredths);
        }
        addTapeSale(e);
    }
    return cash;
}

// Blank and comment lines succeed without doing anything. Values are checked before a method is
// called, so a refused statement leaves memory unchanged; error is set only when the result is
// false.
bool Zelvar15Tape::runScriptLine(const std::string& line, std::string& error) {
    const std::vector<std::string> w = words(line);
    if (w.empty()) return true;
    const std::string& verb = w[0];
    if (verb == "shift") {
        if (w.size() == 2 && w[1] == "none") return closeShift(), true;
        ShortDateTime t;
        if (w.size() != 3 || !shortDate(w[1], t.day, t.month, t.year) || !clockTime(w[2], t.hour, t.minute))
            return error = "usage: shift DD.MM.YY HH:MM | shift none", false;
        openShift(t);
        return true;
    }
    if (verb == "tape-number") {
        int n = 0;
        if (w.size() < 2 || !integer(w[1], n)) return error = "usage: tape-number N [A|B]", false;
        // Half A is taken unless the third word is exactly "B".
        setTapeNumber(n, w.size() < 3 || w[2] != "B");
        return true;
    }
    if (verb == "plu") {
        int n = 0, dept = 1, sign = 0;
        double price = 0;
        std::string name, barcode;
        if (w.size() < 3 || !integer(w[1], n) || !number(w[2], price) || n < 1 || n > 5700)
            return error = "usage: plu N PRICE [dept D] [sign S] [name \"TEXT\"] [barcode DIGITS]", false;
        for (std::size_t i = 3; i + 1 < w.size(); i += 2) {
            if (w[i] == "dept" && integer(w[i + 1], dept)) continue;
            if (w[i] == "sign" && integer(w[i + 1], sign)) continue;
            // Script text is UTF-8, but the name encoder takes one byte per character, so a
            // Cyrillic name must be converted first.
            if (w[i] == "name") { name = text::utf8ToCp1251(w[i + 1]); continue; }
            if (w[i] == "barcode") { barcode = w[i + 1]; continue; }
            return error = "unexpected '" + w[i] + "'", false;
        }
        setPlu(n, name, barcode, price, dept, sign);
        return true;
    }
    if (verb == "tax") {
        int t = 0, kind = 0;
        double percent = 0;
        bool programmed = true;
        if (w.size() < 3 || !integer(w[1], t) || !number(w[2], percent) || t < 1 || t > 16)
            return error = "usage: tax T PERCENT [kind K] [unset]", false;
        for (std::size_t i = 3; i < w.size(); ++i) {
            if (w[i] == "unset") programmed = false;
            else if (w[i] == "kind" && i + 1 < w.size() && integer(w[i + 1], kind)) ++i;
            else return error = "unexpected '" + w[i] + "'", false;
        }
        setTax(t, percent, kind, programmed);
        return true;
    }
    if (verb == "counter") {
        int k = 0;
        double value = 0;
        if (w.size() != 3 || !integer(w[1], k) || k < 1 || k > 4 || !number(w[2], value))
            return error = "usage: counter K VALUE (K = 1 ... 4)", false;
        setCounter(k, value);
        return true;
    }
    if (verb == "receipt" || verb == "tape") {
        // Stays in force for later sale, plu-sale and record lines, also across separate calls,
        // until the other word appears.
        toReceipt_ = verb == "receipt";
        return true;
    }
    if (verb == "sale" || verb == "plu-sale") {
        SaleEntry e;
        double value = 0;
        if (verb == "sale") {
            if (w.size() < 2 || !number(w[1], value)) return error = "usage: sale AMOUNT [options]", false;
            e.amountHundredths = static_cast<std::uint32_t>(std::llround(value * 100.0));
            if (!saleOptions(w, 2, e, error)) return false;
        } else {
            e.plu = true;
            if (w.size() < 3 || !integer(w[1], e.pluNumber) || !number(w[2], e.quantity))
                return error = "usage: plu-sale N QUANTITY [options]", false;
            if (!saleOptions(w, 3, e, error)) return false;
        }
        toReceipt_ ? addReceiptSale(e) : addTapeSale(e);
        return true;
    }
    if (verb == "record") {
        SaleRecord r{};
        if (w.size() != 7) return error = "usage: record HH HH HH HH HH HH", false;
        // The bytes are stored as given, without encodeSale, which allows records that no
        // combination of sale options would produce.
        for (std::size_t i = 0; i < 6; ++i) r[i] = static_cast<std::uint8_t>(std::strtoul(w[i + 1].c_str(), nullptr, 16));
        toReceipt_ ? addReceiptRecord(r) : addTapeRecord(r);
        return true;
    }
    if (verb == "full-tape") {
        int seed = 1;
        if (w.size() > 1 && !integer(w[1], seed)) return error = "usage: full-tape [SEED]", false;
        fillFullTape(static_cast<unsigned>(seed));
        return true;
    }
    return error = "unknown statement '" + verb + "'", false;
}

// Stops at the first failing line; the statements before it stay in effect. Blank and comment
// lines are counted too, so the number in the message matches the line in the file.
bool Zelvar15Tape::loadScript(const std::string& script, std::string& error) {
    std::istringstream lines(script);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!runScriptLine(line, error)) {
            error = "line " + std::to_string(number) + ": " + error;
            return false;
        }
    }
    return true;
}

}  // namespace sim
