#include "common/ExchangeLog.h"

#include <cstdio>

namespace common {

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";

std::string stamp(const LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.millisecond);
    return text;
}

}  // namespace

std::string plural(std::size_t n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

std::string milliseconds(std::uint64_t ms) { return std::to_string(ms) + " ms"; }

ExchangeLog::ExchangeLog(Opener open) : open_(std::move(open)) { reopen(); }

void ExchangeLog::reopen() {
    file_.reset();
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
            if (hex.size() < kHexColumn) hex.resize(kHexColumn, ' ');
            text += hex;
            text += ' ';
        }
        text += what;
        text += "\r\n";
        std::uint64_t size = file_->size();
        if (size > 0 && size + text.size() > file_->limit()) {
            if (!file_->rotate()) {
                file_.reset();
                return;
            }
            size = 0;
        }
        if (size == 0) text.insert(0, kByteOrderMark);
        if (!file_->append(text)) file_.reset();
    } catch (...) {
        file_.reset();
    }
}

}  // namespace common
