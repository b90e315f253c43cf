// zv-tables: writes rivona's three receipt tables (Check.dbf, CheckZG.dbf,
// CheckKN.dbf) from one text file (tools/tables/ReceiptText.h), then reads
// them back with the driver's own table reader to show they hold what the
// text says.
//
//     zv-tables [--date YYYY-MM-DD] RECEIPT.txt [FOLDER]
//
// FOLDER defaults to the text file's folder. Exit codes: 0 written; 1 the
// text has errors (each printed with its line); 2 bad command line or an
// unreadable file; 3 a table could not be written or read back.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "common/Cp1251.h"
#include "rivona/DbfTable.h"
#include "tools/tables/ReceiptTableFiles.h"
#include "tools/tables/ReceiptText.h"

#ifdef _WIN32
#include <windows.h>
#include <direct.h>
#include "rivona/Win32DbfFile.h"
#else
#include <sys/stat.h>
#endif

namespace {

#ifdef _WIN32
using NativePath = std::wstring;
using Arg = wchar_t*;

std::string utf8OfPath(const NativePath& path) {
    std::string out;
    const int n = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n > 1) {
        out.resize(static_cast<std::size_t>(n - 1));
        WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, &out[0], n, nullptr, nullptr);
    }
    return out;
}

// UTF-8 text to a stream: as UTF-16 to a console (any console code page
// shows it), as UTF-8 bytes to a file or pipe.
void say(FILE* stream, const std::string& utf8) {
    HANDLE h = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode)) {
        const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
        wide += L"\r\n";
        DWORD written = 0;
        WriteConsoleW(h, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    std::fputs((utf8 + "\n").c_str(), stream);
    std::fflush(stream);
}

FILE* openFile(const NativePath& path, const wchar_t* mode) { return _wfopen(path.c_str(), mode); }
void makeFolder(const NativePath& path) { _wmkdir(path.c_str()); }
#define ZV_READ L"rb"
#define ZV_WRITE L"wb"
const NativePath kSeparator = L"\\";

std::string readerPath(const NativePath& path) {   // the driver's reader takes 1251 paths
    return text::toCp1251(std::u16string(path.begin(), path.end()));
}
#else
using NativePath = std::string;
using Arg = char*;
std::string utf8OfPath(const NativePath& path) { return path; }
void say(FILE* stream, const std::string& utf8) {
    std::fputs((utf8 + "\n").c_str(), stream);
    std::fflush(stream);
}
FILE* openFile(const NativePath& path, const char* mode) { return std::fopen(path.c_str(), mode); }
void makeFolder(const NativePath& path) { mkdir(path.c_str(), 0777); }
#define ZV_READ "rb"
#define ZV_WRITE "wb"
const NativePath kSeparator = "/";
std::string readerPath(const NativePath& path) { return path; }
#endif

NativePath argPath(Arg a) { return NativePath(a); }

NativePath folderOf(const NativePath& file) {
    const std::size_t at = file.find_last_of(kSeparator + NativePath(1, '/'));
    return at == NativePath::npos ? NativePath(1, '.') : file.substr(0, at);
}

bool readFile(const NativePath& path, std::string& bytes) {
    FILE* f = openFile(path, ZV_READ);
    if (!f) return false;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool writeFile(const NativePath& path, const std::string& bytes) {
    FILE* f = openFile(path, ZV_WRITE);
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::unique_ptr<rivona::DbfFileSystem> readerFiles() {
#ifdef _WIN32
    return std::make_unique<rivona::Win32DbfFileSystem>();
#else
    return std::make_unique<rivona::StdioDbfFileSystem>();
#endif
}

std::string withoutTrailingBlanks(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The rows as the driver's reader gives them back; empty when they match the text.
std::string readBackProblem(const tables::ReceiptText& receipt, tables::ReceiptTable table, const std::string& path) {
    rivona::DbfFileSystem* files = nullptr;
    std::unique_ptr<rivona::DbfFileSystem> owner = readerFiles();
    files = owner.get();
    rivona::DbfTable reader(*files);
    reader.TableName = path;
    try {
        reader.Open();
        std::size_t row = 0;
        const std::size_t rows = table == tables::ReceiptTable::Body ? receipt.Body.size()
                                 : table == tables::ReceiptTable::Header ? receipt.Header.size()
                                                                          : receipt.Footer.size();
        for (reader.First(); !reader.Eof(); reader.Next(), ++row) {
            if (row >= rows) return "more rows than written";
            const std::string name = withoutTrailingBlanks(reader.ValueAsString("NAME"));
            if (table == tables::ReceiptTable::Body) {
                const tables::PurchaseRow& p = receipt.Body[row];
                if (name != p.Name || std::llround(reader.ValueAsFloat("PRICE") * 100) != p.PriceHundredths ||
                    std::llround(reader.ValueAsFloat("KOLVO") * 1000) != p.QuantityThousandths ||
                    reader.ValueAsInteger("OTDEL") != p.Department)
                    return "row " + std::to_string(row + 1) + " reads back otherwise";
            } else {
                const tables::TextLineRow& line =
                    (table == tables::ReceiptTable::Header ? receipt.Header : receipt.Footer)[row];
                if (name != line.Text || reader.ValueAsInteger("WIDE") != line.Wide)
                    return "row " + std::to_string(row + 1) + " reads back otherwise";
            }
        }
        reader.Close();
        if (row != rows) return "fewer rows than written";
    } catch (const std::exception& e) {
        reader.Close();
        return e.what();
    }
    return std::string();
}

bool parseDate(const std::string& text, tables::DbfDate& date) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return false;
    if (y < 1900 || y > 2155 || m < 1 || m > 12 || d < 1 || d > 31) return false;
    date = {y, m, d};
    return true;
}

tables::DbfDate today() {
    const std::time_t now = std::time(nullptr);
    const std::tm* t = std::localtime(&now);
    return t ? tables::DbfDate{t->tm_year + 1900, t->tm_mon + 1, t->tm_mday} : tables::DbfDate{2000, 1, 1};
}

int usage() {
    say(stderr, "usage: zv-tables [--date YYYY-MM-DD] RECEIPT.txt [FOLDER]\n"
                "Writes Check.dbf, CheckZG.dbf and CheckKN.dbf (rivona.dll's receipt tables) into FOLDER\n"
                "(default: the text file's folder) from the text file:\n"
                "  [ЗАГОЛОВОК]   TEXT[;WIDE]                        header lines (WIDE 1: double width)\n"
                "  [ПОКУПКИ]     NAME;PRICE;QUANTITY;DEPARTMENT     purchases\n"
                "  [ОКОНЧАНИЕ]   TEXT[;WIDE]                        footer lines\n"
                "# starts a comment. UTF-8 or Windows-1251. Example: samples\\rivona\\receipt.txt.");
    return 2;
}

int run(const std::vector<Arg>& args) {
    std::size_t i = 0;
    tables::DbfDate date = today();
    if (i < args.size() && utf8OfPath(argPath(args[i])) == "--date") {
        if (i + 1 >= args.size() || !parseDate(utf8OfPath(argPath(args[i + 1])), date)) return usage();
        i += 2;
    }
    if (args.size() - i < 1 || args.size() - i > 2) return usage();
    const std::string first = utf8OfPath(argPath(args[i]));
    if (first == "--help" || first == "-h" || first == "/?") return usage();
    const NativePath source = argPath(args[i]);
    const NativePath folder = args.size() - i == 2 ? argPath(args[i + 1]) : folderOf(source);

    std::string bytes, cp1251, problem;
    if (!readFile(source, bytes)) {
        say(stderr, "zv-tables: cannot read " + utf8OfPath(source));
        return 2;
    }
    if (!tables::decodeReceiptFile(bytes, cp1251, problem)) {
        say(stderr, utf8OfPath(source) + ": " + problem);
        return 1;
    }
    const tables::ParsedReceipt parsed = tables::parseReceiptText(cp1251);
    for (const std::string& error : parsed.Errors) say(stderr, utf8OfPath(source) + ": " + error);
    if (!parsed.Errors.empty()) return 1;

    makeFolder(folder);   // one level; an existing folder stays
    int code = 0;
    for (const tables::ReceiptTableFile& file : tables::kReceiptTableFiles) {
        const NativePath path = folder + kSeparator + NativePath(file.FileName, file.FileName + std::char_traits<char>::length(file.FileName));
        const std::string data = tables::receiptTableBytes(parsed.Receipt, file.Table, date);
        if (!writeFile(path, data)) {
            say(stderr, "zv-tables: cannot write " + utf8OfPath(path));
            return 3;
        }
        const std::string back = readBackProblem(parsed.Receipt, file.Table, readerPath(path));
        const std::size_t rows = file.Table == tables::ReceiptTable::Body ? parsed.Receipt.Body.size()
                                 : file.Table == tables::ReceiptTable::Header ? parsed.Receipt.Header.size()
                                                                              : parsed.Receipt.Footer.size();
        if (!back.empty()) {
            say(stderr, utf8OfPath(path) + ": the driver's reader does not read it back: " + back);
            code = 3;
        } else {
            say(stdout, utf8OfPath(path) + ": " + std::to_string(rows) + " rows, read back as the driver reads them");
        }
    }
    return code;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
    try {
        return run(std::vector<Arg>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        say(stderr, std::string("zv-tables: ") + e.what());
        return 3;
    }
}
