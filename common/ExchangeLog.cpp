/*
 * Writes one time-stamped line per event to an optional log file. The public methods only test
 * file_ and choose a mark; line() formats the text, rotates the file when it is full and appends.
 * file_ doubles as the on/off state: reopen() fills it from the opener, and a failure empties it,
 * so later events are skipped until reopen() runs again.
 */
#include "common/ExchangeLog.h"

#include <cstdio>

namespace common {

namespace {

// Bytes of hex shown per line; longer blocks end in "... (N bytes)".
constexpr std::size_t kMaxShownBytes = 300;
// The hex column is padded to this width so that the descriptions line up.
constexpr std::size_t kHexColumn = 39;

const char kByteOrderMark[] = "\xEF\xBB\xBF";

std::string stamp(const LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.millisecond);
    return text;
}

}  // namespace

std::string hexByte(std::uint8_t b) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string{digits[b >> 4], digits[b & 0x0F]};
}

std::string hexWord(std::uint16_t w) {
    return "0x" + hexByte(static_cast<std::uint8_t>(w >> 8)) + hexByte(static_cast<std::uint8_t>(w & 0xFF));
}

std::string hexBytes(const std::uint8_t* bytes, std::size_t n, std::size_t hideFrom, std::size_t hideCount) {
    std::string out;
    out.reserve(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ' ';
        // The subtraction form cannot overflow as hideFrom + hideCount could, and the first test
        // keeps it from wrapping. With hideFrom 2 and hideCount 3, positions 2, 3 and 4 are
        // masked.
        out += i >= hideFrom && i - hideFrom < hideCount ? std::string("**") : hexByte(bytes[i]);
    }
    return out;
}

ExchangeLog::ExchangeLog(Opener open) : open_(std::move(open)) { reopen(); }

void ExchangeLog::reopen() {
    file_.reset();
    // A default-constructed log has no opener; calling the empty function would throw, so the log
    // just stays off.
    if (!open_) return;
    try {
        file_ = open_();
    } catch (...) {
        file_.reset();
    }
}

void ExchangeLog::sent(const std::uint8_t* bytes, std::size_t n, const std::string& what) {
    if (file_) line('>', bytes, n, what);
}

void ExchangeLog::sentHiding(const std::uint8_t* bytes, std::size_t n, std::size_t hideFrom, std::size_t hideCount,
                             const std::string& what) {
    if (file_) line('>', bytes, n, what, hideFrom, hideCount);
}

void ExchangeLog::received(const std::uint8_t* bytes, std::size_t n, const std::string& what) {
    if (file_) line('<', bytes, n, what);
}

void ExchangeLog::note(const std::string& what) {
    if (file_) line('!', nullptr, 0, what);
}

void ExchangeLog::call(const std::string& what) {
    if (file_) line('=', nullptr, 0, what);
}

// Callers must have checked file_, which is dereferenced at once.
void ExchangeLog::line(char mark, const std::uint8_t* bytes, std::size_t n, const std::string& what,
                       std::size_t hideFrom, std::size_t hideCount) noexcept {
    try {
        std::string text = stamp(file_->localTime());
        text += ' ';
        text += mark;
        text += ' ';
        if (bytes != nullptr) {
            std::string hex = hexBytes(bytes, n < kMaxShownBytes ? n : kMaxShownBytes, hideFrom, hideCount);
            if (n > kMaxShownBytes) hex += " ... (" + std::to_string(n) + " bytes)";
            // 13 bytes take 38 characters and are padded to 39; 14 bytes take 41 and push the
            // description to the right.
            if (hex.size() < kHexColumn) hex.resize(kHexColumn, ' ');
            text += hex;
            text += ' ';
        }
        text += what;
        text += "\r\n";
        std::uint64_t size = file_->size();
        // An empty file takes a line of any length, so one longer than the limit does not cause a
        // rotation that could not help.
        if (size > 0 && size + text.size() > file_->limit()) {
            if (!file_->rotate()) {
                file_.reset();
                return;
            }
            size = 0;
        }
        // The size is also 0 after a rotation, so each fresh file gets its own mark.
        if (size == 0) text.insert(0, kByteOrderMark);
        if (!file_->append(text)) file_.reset();
    } catch (...) {
        file_.reset();
    }
}

}  // namespace common
