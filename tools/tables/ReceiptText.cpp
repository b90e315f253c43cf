/*
 * Turns the bytes of a receipt file into checked rows in two steps: the bytes become code page
 * 1251 text, then that text is walked line by line, with the current section deciding how a row is
 * split. In 1251 a character is one byte, so string sizes can be compared with field widths
 * directly. A bad line throws a Problem, which the parsing loop catches and records under its line
 * number before going on, so one pass can report several lines. Names are tested against
 * toTable866 here but stay in 1251.
 */
#include "tools/tables/ReceiptText.h"

#include <set>

#include "common/Cp1251.h"
#include "tools/tables/ReceiptTableFiles.h"

namespace tables {
namespace {

// Strict UTF-8 to code points; false for a malformed sequence.
bool utf8CodePoints(const std::string& bytes, std::u32string& out) {
    out.clear();
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // The high bits of the lead byte tell how many continuation bytes follow; a stray
        // continuation byte (80..BF) matches no pattern and gives -1.
        const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0) return false;
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k <= extra; ++k) {
            if (i + static_cast<std::size_t>(k) >= bytes.size()) return false;
            const unsigned char d = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Refuses values written in more bytes than they need: C0 AF would decode to 2F, which
        // fits in one byte.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF)
            return false;
        out += cp;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

std::string upper1251(std::string s) {
    for (char& ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Small Russian letters E0..FF lie 20 hex above their capitals, as in ASCII. Ё lies
        // outside that block and is left alone; no section word has it.
        if ((c >= 'a' && c <= 'z') || c >= 0xE0) ch = static_cast<char>(c - 0x20);
    }
    return s;
}

std::string utf8(const std::string& cp1251) { return text::cp1251ToUtf8(cp1251); }

// Thrown to give up on a single line; parseReceiptText catches it and adds the line number.
struct Problem {
    std::string text;   // UTF-8
};

// A decimal number with at most `decimals` decimals as an integer in units of 10^-decimals.
long long scaledNumber(const std::string& field, int decimals, const char* what) {
    std::string t = trimmed(field);
    for (char& ch : t)
        if (ch == ',') ch = '.';
    std::size_t i = 0;
    // The sign is kept apart from the digits, otherwise "-0.5" would lose it or need special care
    // when the parts are joined.
    const bool negative = !t.empty() && t[0] == '-';
    if (negative) ++i;
    std::string whole, fraction;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') whole += t[i++];
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') fraction += t[i++];
    }
    // One side of the point may be missing (".5" or "5."), but not both. The limit of 12 whole
    // digits keeps std::stoll in range: with 3 decimals it sees at most 15 digits.
    if (i != t.size() || (whole.empty() && fraction.empty()) || whole.size() > 12)
        throw Problem{std::string(what) + " «" + utf8(t) + "» is not a number"};
    if (fraction.size() > static_cast<std::size_t>(decimals))
        throw Problem{std::string(what) + " " + t + " has more than " + std::to_string(decimals) + " decimals"};
    // Padding the fraction makes the joined digits the scaled value: "12,5" with 2 decimals
    // becomes "12" and "50", so 1250.
    fraction.resize(static_cast<std::size_t>(decimals), '0');
    const long long value = std::stoll((whole.empty() ? "0" : whole) + fraction);
    return negative ? -value : value;
}

std::string checkedName(const std::string& name, int width) {
    std::string cp866;
    // The conversion serves only as a test, and the 1251 name is what gets returned. It maps byte
    // for byte, so the width check below holds for the 866 cell too.
    if (!toTable866(name, cp866)) {
        // A set, so a character repeated in the name is listed once.
        std::set<unsigned char> bad;
        for (const char ch : name) {
            std::string one;
            if (!toTable866(std::string(1, ch), one)) bad.insert(static_cast<unsigned char>(ch));
        }
        std::string list;
        for (const unsigned char c : bad) list += (list.empty() ? "«" : ", «") + utf8(std::string(1, static_cast<char>(c))) + "»";
        throw Problem{"the driver would read " + list +
                      " as another character (use А..я, Latin, digits and punctuation; no Ё)"};
    }
    if (name.size() > static_cast<std::size_t>(width))
        throw Problem{"«" + utf8(name) + "» is " + std::to_string(name.size()) + " characters, the field holds " +
                      std::to_string(width)};
    return name;
}

std::string rstripped(const std::string& s) {
    const std::size_t end = s.find_last_not_of(" \t");
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

}  // namespace

bool decodeReceiptFile(const std::string& bytes, std::string& cp1251, std::string& problem) {
    std::string body = bytes;
    const bool bom = body.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (bom) body.erase(0, 3);
    std::u32string points;
    if (!utf8CodePoints(body, points)) {
        if (bom) {
            problem = "the file starts as UTF-8 but is not";
            return false;
        }
        // Without a byte-order mark, failing to decode is what marks the file as 1251; with one,
        // it is an error.
        cp1251 = body;   // not UTF-8: Windows-1251
        return true;
    }
    cp1251.clear();
    for (const char32_t cp : points) {
        const unsigned char b = cp <= 0xFFFF ? text::utf16ToCp1251(static_cast<char16_t>(cp)) : '?';
        // A character is accepted only if its 1251 byte converts back to it. The range test must
        // stay: U+1003F cut to 16 bits is 3F, the same as the '?' used for it above.
        if (cp > 0xFFFF || text::cp1251ToUtf16(b) != static_cast<char16_t>(cp)) {
            problem = "a character that Windows-1251 has not (U+" + std::to_string(static_cast<unsigned long>(cp)) + ")";
            return false;
        }
        cp1251 += static_cast<char>(b);
    }
    return true;
}

ParsedReceipt parseReceiptText(const std::string& cp1251) {
    ParsedReceipt parsed;
    enum class Section { None, Header, Body, Footer } section = Section::None;
    // The literals are UTF-8 while the lines are 1251, so the words are converted once before
    // comparing.
    const std::string header = text::utf8ToCp1251("ЗАГОЛОВОК"), body = text::utf8ToCp1251("ПОКУПКИ"),
                      footer = text::utf8ToCp1251("ОКОНЧАНИЕ");
    std::size_t from = 0;
    // Counts blank and comment lines too, so the number matches the line in the file.
    for (int number = 1; from <= cp1251.size(); ++number) {
        std::size_t end = cp1251.find_first_of("\r\n", from);
        if (end == std::string::npos) end = cp1251.size();
        const std::string line = trimmed(cp1251.substr(from, end - from));
        // CR LF is stepped over as one line end, a lone CR or LF also as one.
        from = end + ((end + 1 < cp1251.size() && cp1251[end] == '\r' && cp1251[end + 1] == '\n') ? 2 : 1);
        if (line.empty() || line[0] == '#') continue;
        try {
            // A line of one character cannot pass both tests, so size() - 2 does not wrap around.
            if (line.front() == '[' && line.back() == ']') {
                const std::string word = upper1251(trimmed(line.substr(1, line.size() - 2)));
                if (word == header || word == "CHECKZG") section = Section::Header;
                else if (word == body || word == "CHECK") section = Section::Body;
                else if (word == footer || word == "CHECKKN") section = Section::Footer;
                else throw Problem{"unknown section " + utf8(line) + " (ЗАГОЛОВОК, ПОКУПКИ, ОКОНЧАНИЕ)"};
                continue;
            }
            if (section == Section::None)
                throw Problem{"a row before the first section ([ЗАГОЛОВОК], [ПОКУПКИ], [ОКОНЧАНИЕ])"};
            if (section == Section::Body) {
                std::vector<std::string> parts;
                std::string rest = line;
                for (int k = 0; k < 3; ++k) {
                    // Cutting from the right and inserting in front leaves parts in file order:
                    // "A;B;10;1;2" gives 10, 1, 2 and the name "A;B".
                    const std::size_t at = rest.rfind(';');
                    if (at == std::string::npos) throw Problem{"a purchase is NAME;PRICE;QUANTITY;DEPARTMENT"};
                    parts.insert(parts.begin(), rest.substr(at + 1));
                    rest.erase(at);
                }
                PurchaseRow row;
                const std::string department = trimmed(parts[2]);
                // The length limit comes before std::stoi, so it gets neither an empty text nor a
                // number out of its range. The bounds -9 and 99 are what two characters can show.
                const bool digits = !department.empty() &&
                    department.find_first_not_of("0123456789", department[0] == '-' ? 1 : 0) == std::string::npos &&
                    department != "-" && department.size() <= 3;
                if (!digits || std::stoi(department) < -9 || std::stoi(department) > 99)
                    throw Problem{"department «" + utf8(department) + "» is not a whole number the field holds"};
                row.Name = checkedName(rstripped(rest), kBodyNameWidth);
                row.PriceHundredths = scaledNumber(parts[0], 2, "price");
                row.QuantityThousandths = scaledNumber(parts[1], 3, "quantity");
                row.Department = std::stoi(department);
                // Reached only when each part has passed, so a refused line leaves no half-filled
                // row.
                parsed.Receipt.Body.push_back(row);
            } else {
                TextLineRow row;
                std::string name = line, wide = "0";
                // The last ";" splits off WIDE whatever follows it, so "A;B" is refused and must
                // be written "A;B;0".
                const std::size_t at = line.rfind(';');
                if (at != std::string::npos) {
                    name = line.substr(0, at);
                    wide = trimmed(line.substr(at + 1));
                }
                if (wide != "0" && wide != "1") throw Problem{"WIDE «" + utf8(wide) + "» is neither 0 nor 1"};
                row.Text = checkedName(rstripped(name), kLineNameWidth);
                row.Wide = wide == "1" ? 1 : 0;
                (section == Section::Header ? parsed.Receipt.Header : parsed.Receipt.Footer).push_back(row);
            }
        } catch (const Problem& problem) {
            parsed.Errors.push_back("line " + std::to_string(number) + ": " + problem.text);
        }
        // Skipped lines never get here; for them from has moved past the end and the loop
        // condition stops instead.
        if (end == cp1251.size()) break;
    }
    return parsed;
}

}  // namespace tables
