// The table reader on any file: it opens it or raises DbfError, walks the
// live rows and reads every field as text, number and integer, each read
// either answering or raising DbfError. A numeric field's text must parse
// back to its number (to the field's decimals): a text that does not is
// garbage in a receipt line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "FuzzSupport.h"
#include "MemoryTables.h"
#include "rivona/DbfTable.h"

namespace {

const char* kTarget = "dbf_table";
constexpr int kMaxRows = 2000;

// The length of the full fixed text of the number with that many decimals.
int fixedLength(double v, int decimals) { return std::snprintf(nullptr, 0, "%.*f", decimals, v); }

void checkNumberText(const rivona::DbfField& f, const std::string& text, double number) {
    if (text.empty()) return;   // no value
    // Known finding: a fixed text longer than the 64-byte buffer of
    // ValueAsString comes back as the buffer's unwritten bytes.
    if (zvfuzz::tolerateKnown() && f.Decimals > 0 && std::isfinite(number) && fixedLength(number, f.Decimals) >= 64)
        return;
    double back = 0;
    ZV_FUZZ_EXPECT(kTarget, rivona::DbfTable::ParseNumber(text, back),
                   "a number's text does not parse back: field " + f.Name + ", text " + zvfuzz::hex(text));
    if (std::isnan(number)) {
        ZV_FUZZ_EXPECT(kTarget, std::isnan(back), "nan does not come back: field " + f.Name + ", text " + zvfuzz::hex(text));
        return;
    }
    if (std::isinf(number)) {
        ZV_FUZZ_EXPECT(kTarget, back == number, "infinity does not come back: field " + f.Name + ", text " + zvfuzz::hex(text));
        return;
    }
    const double allowed = f.Decimals > 0 ? 0.5 * std::pow(10.0, -f.Decimals) + std::fabs(number) * 1e-15 : 0.0;
    ZV_FUZZ_EXPECT(kTarget, std::fabs(back - number) <= allowed,
                   "a number's text is another number: field " + f.Name + ", text " + zvfuzz::hex(text));
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

void readRow(rivona::DbfTable& table) {
    std::set<std::string> seen;
    for (const rivona::DbfField& f : table.Fields()) {
        // A later field of the same name (without regard to case) is never read by name.
        if (!seen.insert(upper(f.Name)).second) continue;
        std::string text;
        bool haveText = false;
        try {
            text = table.ValueAsString(f.Name);
            haveText = true;
        } catch (const rivona::DbfError&) {
        }
        if (haveText && f.Type == 'C')
            ZV_FUZZ_EXPECT(kTarget, text.size() <= static_cast<std::size_t>(f.Length), "a text longer than its field");
        double number = 0;
        bool haveNumber = false;
        try {
            number = table.ValueAsFloat(f.Name);
            haveNumber = true;
        } catch (const rivona::DbfError&) {
        }
        if (haveText && haveNumber && (f.Type == 'N' || f.Type == 'F')) checkNumberText(f, text, number);
        try {
            (void)table.ValueAsInteger(f.Name);
        } catch (const rivona::DbfError&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zvfuzz::MemoryTables files;
    files.put("T.dbf", std::vector<std::uint8_t>(data, data + size));
    rivona::DbfTable table(files);
    table.TableName = "T.dbf";
    // The product reads code page 866 tables; the other charset only skips the conversion.
    table.CharSet = size % 2 ? rivona::DbfCharSet::Cp1251 : rivona::DbfCharSet::Cp866;
    try {
        table.Open();
    } catch (const rivona::DbfError&) {
        ZV_FUZZ_EXPECT(kTarget, !table.Active(), "a table that failed to open stays open");
        return 0;
    }
    try {
        int rows = 0;
        for (table.First(); !table.Eof() && rows < kMaxRows; table.Next(), ++rows) readRow(table);
        // Past the end the last row stays current.
        readRow(table);
        // Unknown names raise.
        bool raised = false;
        try {
            (void)table.ValueAsString("NO_SUCH_FIELD");
        } catch (const rivona::DbfError&) {
            raised = true;
        }
        ZV_FUZZ_EXPECT(kTarget, raised, "an unknown field answered");
    } catch (const rivona::DbfError&) {
    }
    table.Close();
    return 0;
}
