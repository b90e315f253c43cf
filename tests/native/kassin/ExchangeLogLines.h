// The exchange log's text as the tests read it: one entry a line, without
// the time stamp and the hex column's padding:
//   "> 00 00 00 01 00 13 01 EA | read settings 0x0013 mode, 1 byte, attempt 1/10"
//   "< EA | echo right"
//   "! no echo in 103 ms"
//   "= УстановитьЦену/SetPrice()"
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace ktest {

inline bool isHexPair(const std::string& s, std::size_t i) {
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '*'; };
    return i + 2 < s.size() && hex(s[i]) && hex(s[i + 1]) && s[i + 2] == ' ';
}

inline std::vector<std::string> logLines(const std::string& text) {
    static const std::string kBom = "\xEF\xBB\xBF";
    constexpr std::size_t kStamp = 24;   // "2026-12-21 10:00:01.000 "
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 2;
        if (line.compare(0, kBom.size(), kBom) == 0) line.erase(0, kBom.size());
        if (line.size() < kStamp + 2) {
            out.push_back("? " + line);
            continue;
        }
        const char mark = line[kStamp];
        std::string rest = line.substr(kStamp + 2);
        if (mark == '!' || mark == '=') {
            out.push_back(std::string(1, mark) + " " + rest);
            continue;
        }
        std::size_t i = 0;
        while (isHexPair(rest, i)) i += 3;
        std::string hex = rest.substr(0, i);
        while (!hex.empty() && hex.back() == ' ') hex.pop_back();
        const std::size_t what = rest.find_first_not_of(' ', i);
        out.push_back(std::string(1, mark) + (hex.empty() ? "" : " " + hex) + " | " +
                      (what == std::string::npos ? "" : rest.substr(what)));
    }
    return out;
}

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

}  // namespace ktest
