// The exchange log as the native tests read it (common/ExchangeLog.h writes
// it): each line without its time stamp and the hex column's padding,
//   "> 00 00 00 01 00 13 01 EA | read settings 0x0013 mode, 1 byte, attempt 1/10"
//   "< EA | echo right"          "< | echo right (not shown)" (no byte shown)
//   "! no echo in 103 ms"        "= УстановитьЦену/SetPrice()"
// A file that does not start with the byte-order mark, a line without CRLF,
// a time stamp or a known mark, or a bytes line whose hex column is not
// padded to ExchangeLog::kHexColumn fails the test that reads it, and the
// line is kept as it stands, after "? ".
//
// A writer's header (four "#" lines: driver, library, process, settings)
// is read apart from the lines: readLog() gives both, logLines() the lines.
// A header line out of that order, or a header cut short, fails the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "common/ExchangeLog.h"

namespace logtest {

inline const std::string kByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::size_t kStampLength = 24;   // "2026-12-21 10:00:01.000 "

// "2026-12-21 10:00:00.200 " (digits where the digits go).
inline bool stamped(const std::string& line) {
    static const char kShape[] = "dddd-dd-dd dd:dd:dd.ddd ";
    if (line.size() < kStampLength) return false;
    for (std::size_t i = 0; i < kStampLength; ++i) {
        const char c = line[i];
        if (kShape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != kShape[i]) return false;
    }
    return true;
}

// Two hex digits (or "**", a hidden byte) at `at`, ending the text or followed by a space.
inline bool bytePairAt(const std::string& s, std::size_t at) {
    const auto digit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '*'; };
    return at + 2 <= s.size() && digit(s[at]) && digit(s[at + 1]) && (at + 2 == s.size() || s[at + 2] == ' ');
}

// "1F 00 12<padding> what" -> "1F 00 12 | what"; false when the column is not as the log pads it.
inline bool splitBytesLine(const std::string& rest, std::string& out) {
    std::size_t end = 0;   // past the last byte shown
    for (std::size_t at = 0; bytePairAt(rest, at); at = end + 1) end = at + 2;
    if (rest.compare(end, 5, " ... ") == 0) {   // a long block: " ... (N bytes)"
        const std::size_t close = rest.find(')', end);
        if (close == std::string::npos) return false;
        end = close + 1;
    }
    const std::size_t what = std::max(end, common::ExchangeLog::kHexColumn) + 1;
    if (rest.size() < what || rest.find_first_not_of(' ', end) < what) return false;
    out = (end == 0 ? "" : " " + rest.substr(0, end)) + " | " + rest.substr(what);
    return true;
}

// One writer's header: what follows "# driver ", "# library ", "# process ", "# settings ".
struct Header {
    std::size_t before = 0;   // the log lines (not header lines) before it in the file
    std::string driver, library, process, settings;
};

inline const char* const kHeaderKeys[] = {"driver ", "library ", "process ", "settings "};

struct LogText {
    std::vector<Header> headers;
    std::vector<std::string> lines;
};

// The headers and the lines of one log file (the current one or the previous one).
inline LogText readLog(const std::string& file) {
    LogText log;
    std::vector<std::string>& out = log.lines;
    std::size_t headerPart = 0;   // the header line expected next (0: none open)
    if (file.empty()) return log;
    const bool marked = file.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0;
    EXPECT_TRUE(marked) << "no byte-order mark at the start";
    std::size_t at = marked ? kByteOrderMark.size() : 0;
    while (at < file.size()) {
        std::size_t end = file.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "line without CRLF: " << file.substr(at);
            end = file.size();
        }
        const std::string line = file.substr(at, end - at);
        at = end + 2;
        const char mark = line.size() > kStampLength + 1 ? line[kStampLength] : '?';
        const bool spaced = line.size() > kStampLength + 1 && line[kStampLength + 1] == ' ';
        const std::string rest = line.size() > kStampLength + 2 ? line.substr(kStampLength + 2) : std::string();
        std::string bytes;
        const bool wellFormed = line.find_first_of("\r\n") == std::string::npos && stamped(line) && spaced;
        if (wellFormed && mark == '#') {
            const std::string key = kHeaderKeys[headerPart];
            if (rest.compare(0, key.size(), key) != 0) {
                ADD_FAILURE() << "header line out of order (\"" << key << "...\" expected): " << line;
                headerPart = 0;
                continue;
            }
            if (headerPart == 0) log.headers.push_back(Header{out.size(), {}, {}, {}, {}});
            Header& h = log.headers.back();
            std::string* fields[] = {&h.driver, &h.library, &h.process, &h.settings};
            *fields[headerPart] = rest.substr(key.size());
            headerPart = (headerPart + 1) % 4;
            continue;
        }
        if (headerPart != 0) {
            ADD_FAILURE() << "a header cut short before: " << line;
            headerPart = 0;
        }
        if (!wellFormed) {
            ADD_FAILURE() << "not a log line: " << line;
        } else if (mark == '=' || mark == '!') {
            out.push_back(std::string(1, mark) + " " + rest);
            continue;
        } else if ((mark == '>' || mark == '<') && splitBytesLine(rest, bytes)) {
            out.push_back(std::string(1, mark) + bytes);
            continue;
        } else {
            ADD_FAILURE() << "no mark or no padded hex column: " << line;
        }
        out.push_back("? " + line);
    }
    if (headerPart != 0) ADD_FAILURE() << "the file ends inside a header";
    return log;
}

// The lines of one log file without its headers.
inline std::vector<std::string> logLines(const std::string& file) { return readLog(file).lines; }

// The lines that end with `what` (after the " | " or the mark).
inline std::vector<std::string> linesEndingWith(const std::vector<std::string>& lines, const std::string& what) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.size() >= what.size() && l.compare(l.size() - what.size(), what.size(), what) == 0) out.push_back(l);
    return out;
}

inline bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace logtest
