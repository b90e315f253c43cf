// The display's exchange log as a test reads it: each line without its time
// stamp, as "> 04 01 50 35 17 | cursor 5" for bytes sent (<: received) and
// "= ..." / "! ..." for calls and notes. A line that is not stamped, not
// ended by CRLF or broken by a lone CR or LF, or a file that does not start with the byte-order mark
// fails the test that reads it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace dislet::testing {

inline const std::string kLogBom = "\xEF\xBB\xBF";

// "2026-12-21 10:00:00.200 " (digits where the digits go).
inline bool stamped(const std::string& line) {
    static const char kShape[] = "dddd-dd-dd dd:dd:dd.ddd ";
    if (line.size() < sizeof kShape - 1) return false;
    for (std::size_t i = 0; i + 1 < sizeof kShape; ++i) {
        const char c = line[i];
        if (kShape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != kShape[i]) return false;
    }
    return true;
}

// "> 04 01 50 35 17       cursor 5" -> "> 04 01 50 35 17 | cursor 5".
inline std::string withoutPadding(const std::string& body) {
    if (body.size() < 2 || (body[0] != '>' && body[0] != '<')) return body;
    std::size_t at = 2;
    std::string hex;
    auto hexDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'); };
    while (at + 1 < body.size() && hexDigit(body[at]) && hexDigit(body[at + 1]) &&
           (at + 2 == body.size() || body[at + 2] == ' ')) {
        if (!hex.empty()) hex += ' ';
        hex += body.substr(at, 2);
        at += 3;
    }
    while (at < body.size() && body[at] == ' ') ++at;
    return body.substr(0, 2) + hex + " | " + body.substr(at);
}

// The lines of one log file.
inline std::vector<std::string> logLines(const std::string& file) {
    std::vector<std::string> out;
    if (file.empty()) return out;
    EXPECT_EQ(file.compare(0, kLogBom.size(), kLogBom), 0) << "no byte-order mark at the start";
    std::size_t at = file.compare(0, kLogBom.size(), kLogBom) == 0 ? kLogBom.size() : 0;
    while (at < file.size()) {
        const std::size_t end = file.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "line without CRLF: " << file.substr(at);
            break;
        }
        const std::string line = file.substr(at, end - at);
        if (line.find_first_of("\r\n") != std::string::npos) ADD_FAILURE() << "line broken in two: " << line;
        if (!stamped(line)) {
            ADD_FAILURE() << "line without a time stamp: " << line;
            out.push_back(line);
        } else {
            out.push_back(withoutPadding(line.substr(24)));
        }
        at = end + 2;
    }
    return out;
}

}  // namespace dislet::testing
