/*
 * Opens a dBase table, walks its live rows and turns field bytes into text, floating-point or
 * integer values. Open checks the header and descriptors and then stands on the first row not
 * marked deleted; First and Next move through MoveFrom, which leaves the row's bytes in row_. The
 * value calls find the field by name, let ReadCell classify those bytes and convert the resulting
 * cell. Close may rewrite the header before it lets the file go, whereas the destructor only
 * releases it.
 */
#include "rivona/DbfTable.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace rivona {
namespace {

// Replaces the first %s only, so a value that itself contains %s is inserted literally.
std::string format(const char* pattern, const std::string& value) {
    std::string s(pattern);
    const std::size_t at = s.find("%s");
    if (at != std::string::npos) s.replace(at, 2, value);
    return s;
}

unsigned char upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(static_cast<unsigned char>(a[i])) != upper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    return s.substr(b, e - b);
}

// The bytes are widened to unsigned before the shift, so a top byte of 0x80 or more does not run
// into the sign bit of an int.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
int le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

// The whole trimmed text must be a decimal integer: "+5" is taken, while "5.0", an empty text and
// a number too large for int are refused. from_chars accepts no leading plus, hence its removal.
bool parseInteger(const std::string& text, int& value) {
    std::string t = trimmed(text);
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    if (t.empty()) return false;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), value, 10);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// Nearest integer, exact halves to the even one (whatever rounding mode the host set).
int roundedInteger(double v, const std::string& field) {
    // With floor the rest is never negative, so one test serves both signs: 2.5 gives r = 2, even,
    // and stays 2; 3.5 goes to 4; -2.5 gives r = -3, odd, and goes to -2.
    double r = std::floor(v);
    const double rest = v - r;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(r, 2.0) != 0)) r += 1;
    // The test is a negated "in range" because NaN fails both comparisons and must be refused
    // before the cast, which is undefined for such values.
    if (!(r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max()))
        throw DbfError(format("Field '%s' value is out of the integer range", field));
    return static_cast<int>(r);
}

}  // namespace

// A field's content in the current row.
struct DbfTable::Cell {
    // None stands for no current row as well as for a field that is blank or cannot be
    // interpreted; the value calls turn it into empty text or 0.
    enum class Kind { None, Text, Number, Date, Boolean } kind = Kind::None;
    std::string text;     // text; the digits of a date
    double number = 0;
    bool flag = false;
};

DbfTable::DbfTable(DbfFileSystem& files) : files_(files) {}

DbfTable::~DbfTable() { Release(); }

std::string DbfTable::Dos866To1251(const std::string& bytes) {
    std::string out(bytes);
    for (char& ch : out) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Code page 866 splits the Cyrillic letters into two runs, so two offsets are enough: 0x80
        // becomes 0xC0 and 0xE0 becomes 0xF0.
        if (c >= 0x80 && c <= 0xAF)
            ch = static_cast<char>(c + 0x40);
        else if (c >= 0xE0 && c <= 0xEF)
            ch = static_cast<char>(c + 0x10);
    }
    return out;
}

bool DbfTable::ParseNumber(const std::string& text, double& value) {
    std::string t = trimmed(text);
    // from_chars accepts no leading plus, so one is dropped and a second refuses the text. Any
    // tail refuses it too: in "12,5" the parse stops at the comma.
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    if (t.empty() || t[0] == '+') return false;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

void DbfTable::Open() {
    // The former table goes first, so an Open that fails on the file or its descriptors leaves
    // Active false; the new file stays in a local until the descriptors pass.
    Release();
    std::unique_ptr<DbfFile> file;
    switch (files_.Open(TableName, file)) {
    case DbfFileSystem::OpenResult::NotFound: throw DbfError("Open: Table file not found");
    case DbfFileSystem::OpenResult::CannotOpen: throw DbfError(format("Cannot open file %s", TableName));
    case DbfFileSystem::OpenResult::Ok: break;
    }
    const std::uint64_t size = file->Size();
    if (size < kHeaderSize || file->ReadAt(0, header_, kHeaderSize) != kHeaderSize)
        throw DbfError("Open: Invalid table header");
    const int headerLength = le16(header_ + 8);
    // This length sizes the descriptor area and places the rows, so it must cover the fixed part
    // and lie inside the file.
    if (headerLength < kHeaderSize || static_cast<std::uint64_t>(headerLength) > size)
        throw DbfError("Open: Invalid table header");
    // The division drops a remainder shorter than a descriptor, such as the terminator byte: a
    // header length of 97 gives 65 / 32 = 2 fields.
    const int count = (headerLength - kHeaderSize) / kDescriptorSize;
    std::vector<std::uint8_t> area(static_cast<std::size_t>(count) * kDescriptorSize);
    if (!area.empty() && file->ReadAt(kHeaderSize, area.data(), area.size()) != area.size())
        throw DbfError("Open: Invalid table header");

    std::vector<DbfField> fields;
    // Byte 0 of a record is its deletion mark, so fields start at 1. Lengths of 10 and 8 give
    // offsets 1 and 11 and a record length of 19.
    int offset = 1;
    for (int k = 0; k < count; ++k) {
        const std::uint8_t* d = area.data() + static_cast<std::size_t>(k) * kDescriptorSize;
        DbfField f;
        // A name that fills all 11 bytes has no terminator, so the search is bounded.
        const void* end = std::memchr(d, 0, 11);
        f.Name.assign(reinterpret_cast<const char*>(d),
                      end ? static_cast<const std::uint8_t*>(end) - d : 11);
        f.Type = static_cast<char>(upper(d[11]));
        f.Length = d[16];
        f.Decimals = d[17];
        if (f.Type != 'C' && f.Type != 'N' && f.Type != 'F' && f.Type != 'D' && f.Type != 'L')
            throw DbfError(format("Field '%s' is of an unknown type", f.Name));
        if (f.Length == 0) throw DbfError(format("Field '%s' has a length of 0", f.Name));
        if ((f.Type == 'N' || f.Type == 'F') && f.Decimals > 0) f.DisplayFormat = "0." + std::string(f.Decimals, '0');
        f.Offset = offset;
        offset += f.Length;
        if (offset > kMaxRecordLength) throw DbfError("Open: Record length overflow");
        fields.push_back(std::move(f));
    }

    // The descriptors are accepted, so the locals become the table's state. The record length is
    // the sum of the fields plus the mark, not the header's own figure, which may be 0.
    file_ = std::move(file);
    fields_ = std::move(fields);
    fileSize_ = size;
    headerLength_ = headerLength;
    recordLength_ = offset;
    headerRecordCount_ = le32(header_ + 4);
    recordCount_ = headerRecordCount_;
    row_.assign(static_cast<std::size_t>(recordLength_), 0);
    current_ = -1;
    eof_ = true;
    rowLoaded_ = false;
    First();
}

void DbfTable::Close() {
    if (!file_) return;
    // A header without a record length, or with another count, is brought up to date.
    if (le16(header_ + 10) == 0 || recordCount_ != headerRecordCount_) {
        // Works on a copy of the header as read, so that only the count in bytes 4..7 and the
        // record length in bytes 10..11 change. Low bytes come first: a length of 300 is stored as
        // 2C 01.
        std::uint8_t h[kHeaderSize];
        std::memcpy(h, header_, kHeaderSize);
        for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<std::uint8_t>(recordCount_ >> (8 * i));
        h[10] = static_cast<std::uint8_t>(recordLength_ & 0xFF);
        h[11] = static_cast<std::uint8_t>(recordLength_ >> 8);
        file_->WriteAt(0, h, kHeaderSize);
    }
    Release();
}

// Writes nothing to the file. Clearing fields_ also ends the life of any DbfField reference taken
// from Fields().
void DbfTable::Release() {
    file_.reset();
    fields_.clear();
    current_ = -1;
    eof_ = true;
    rowLoaded_ = false;
}

bool DbfTable::ReadRow(std::int64_t n) {
    if (n < 0 || static_cast<std::uint64_t>(n) >= recordCount_) return false;
    // Computed in 64 bits, so a high row number does not overflow. With a 97-byte header and
    // 19-byte rows, row 2 starts at 97 + 38 = 135.
    const std::uint64_t at = static_cast<std::uint64_t>(headerLength_) + static_cast<std::uint64_t>(n) * recordLength_;
    // A row that the file does not hold whole ends the table.
    if (at + static_cast<std::uint64_t>(recordLength_) > fileSize_) return false;
    // A short read may already have changed row_, so the caller has to set rowLoaded_ from this
    // result.
    return file_->ReadAt(at, row_.data(), row_.size()) == row_.size();
}

// Scans forward from the row after the given one and skips those with '*' in byte 0. The first row
// that cannot be read ends the scan.
bool DbfTable::MoveFrom(std::int64_t row) {
    if (!file_) throw DbfError("GetRecord: Invalid record");
    for (std::int64_t n = row + 1;; ++n) {
        if (!ReadRow(n)) break;
        if (row_[0] != '*') {
            current_ = static_cast<int>(n);
            eof_ = false;
            rowLoaded_ = true;
            return true;
        }
    }
    // Deleted rows passed on the way have overwritten row_, so the current row must be read again;
    // with current_ at -1 there is none.
    eof_ = true;
    // Keep the last live row's bytes for the current row.
    rowLoaded_ = current_ >= 0 && ReadRow(current_);
    return false;
}

void DbfTable::First() {
    // If no live row follows, current_ stays -1 with Eof true, and the value calls then give empty
    // text or 0.
    current_ = -1;
    MoveFrom(-1);
}

bool DbfTable::Next() { return MoveFrom(current_); }

// With duplicate names the first field wins. The reference holds until the next Open or Close.
const DbfField& DbfTable::FindField(const std::string& name) const {
    for (const DbfField& f : fields_)
        if (sameName(f.Name, name)) return f;
    throw DbfError(format("Field '%s' not found", name));
}

DbfTable::Cell DbfTable::ReadCell(const DbfField& field) const {
    Cell cell;
    if (current_ < 0) return cell;  // no row: no value
    if (!rowLoaded_) throw DbfError("GetRecord: Invalid record");
    const char* p = reinterpret_cast<const char*>(row_.data()) + field.Offset;
    std::string raw(p, static_cast<std::size_t>(field.Length));
    switch (field.Type) {
    case 'C': {
        // Text ends at a zero byte if there is one; trailing blanks are kept for the caller.
        const std::size_t zero = raw.find('\0');
        if (zero != std::string::npos) raw.resize(zero);
        cell.kind = Cell::Kind::Text;
        cell.text = CharSet == DbfCharSet::Cp866 ? Dos866To1251(raw) : raw;
        break;
    }
    case 'N':
    case 'F':
        // A numeric field that is blank or filled with '*' does not parse and stays None, so it
        // reads as 0 instead of raising an error.
        if (ParseNumber(raw, cell.number)) cell.kind = Cell::Kind::Number;
        break;
    case 'D': {
        const std::string t = trimmed(raw);
        if (!t.empty() && t != "00000000") {
            cell.kind = Cell::Kind::Date;
            cell.text = t;
        }
        break;
    }
    case 'L': {
        // Only the first character after trimming counts. Anything but F, N, S, T or Y, for
        // example '?', leaves the cell at None.
        const char c = static_cast<char>(upper(static_cast<unsigned char>(trimmed(raw).empty() ? ' ' : trimmed(raw)[0])));
        if (c == 'F' || c == 'N') {
            cell.kind = Cell::Kind::Boolean;
            cell.flag = false;
        } else if (c == 'S' || c == 'T' || c == 'Y') {
            cell.kind = Cell::Kind::Boolean;
            cell.flag = true;
        }
        break;
    }
    default: break;
    }
    return cell;
}

std::string DbfTable::ValueAsString(const std::string& fieldName) {
    const DbfField& f = FindField(fieldName);
    const Cell c = ReadCell(f);
    switch (c.kind) {
    case Cell::Kind::None: return std::string();
    case Cell::Kind::Text:
    case Cell::Kind::Date: return c.text;
    case Cell::Kind::Boolean: return c.flag ? "True" : "False";
    case Cell::Kind::Number: {
        // Written in full: a fixed text of a double has at most 309 digits
        // before the point (DBL_MAX) and the field's decimals (up to 255)
        // after it, so a field of "1E70" with 2 decimals comes out as its 73
        // characters.
        std::string text(static_cast<std::size_t>(std::numeric_limits<double>::max_exponent10 + 1 + 8 + f.Decimals),
                         '\0');
        char* const first = &text[0];
        char* const last = first + text.size();
        // With decimals the text has exactly that many, so 12.5 with 2 gives "12.50". Without them
        // to_chars picks the shortest text that reads back as the same double, which may have an
        // exponent.
        const auto r = f.Decimals > 0 ? std::to_chars(first, last, c.number, std::chars_format::fixed, f.Decimals)
                                      : std::to_chars(first, last, c.number);
        if (r.ec != std::errc()) throw DbfError(format("Field '%s' value cannot be written as text", f.Name));
        text.resize(static_cast<std::size_t>(r.ptr - first));
        return text;
    }
    }
    return std::string();
}

double DbfTable::ValueAsFloat(const std::string& fieldName) {
    const DbfField& f = FindField(fieldName);
    const Cell c = ReadCell(f);
    double v = 0;
    switch (c.kind) {
    case Cell::Kind::None: return 0;
    case Cell::Kind::Number: return c.number;
    case Cell::Kind::Boolean: return c.flag ? 1 : 0;
    case Cell::Kind::Text:
        // A blank text field throws here, whereas a blank numeric field is None and gives 0.
        if (!ParseNumber(c.text, v)) throw DbfError(format("'%s' is not a valid floating point value", c.text));
        return v;
    case Cell::Kind::Date: break;
    }
    throw DbfError(format("Field '%s' cannot be read as a number", f.Name));
}

// Numeric fields are rounded, 2.5 to 2, but a text field must hold a whole integer, so the text
// "2.5" throws.
int DbfTable::ValueAsInteger(const std::string& fieldName) {
    const DbfField& f = FindField(fieldName);
    const Cell c = ReadCell(f);
    int v = 0;
    switch (c.kind) {
    case Cell::Kind::None: return 0;
    case Cell::Kind::Number: return roundedInteger(c.number, f.Name);
    case Cell::Kind::Boolean: return c.flag ? 1 : 0;
    case Cell::Kind::Text:
        if (!parseInteger(c.text, v)) throw DbfError(format("'%s' is not a valid integer value", c.text));
        return v;
    case Cell::Kind::Date: break;
    }
    throw DbfError(format("Field '%s' cannot be read as a number", f.Name));
}

}  // namespace rivona
