/*
 * Turns each event on the driver's line into one text line and appends it to the log file in hand.
 * The public calls all end in line(), which builds the text first and takes the file's lock only
 * to hand it to write(). Under that lock write() may reopen or rotate the file and put a header
 * before the line. A failed lock, write or text build drops file_, and from then on the calls
 * return at once until reopen() asks the opener again.
 */
#include "common/ExchangeLog.h"

#include <cstdio>

namespace common {

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";

std::string stampText(const LocalTime& t) {
    // The stamp takes 23 characters for a four-digit year, and snprintf cuts a longer one instead
    // of running past the buffer.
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
    // The old file is let go before the opener runs, so the log does not hold two files at once;
    // an opener that throws leaves the log off.
    file_.reset();
    headerDue_ = true;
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
        std::string text(1, mark);
        text += ' ';
        if (bytes != nullptr) {
            std::string hex = hexBytes(bytes, n < kMaxShownBytes ? n : kMaxShownBytes, hideFrom, hideCount);
            if (n > kMaxShownBytes) hex += " ... (" + std::to_string(n) + " bytes)";
            // Short blocks are padded, long ones are not cut: 13 bytes take 38 characters and get
            // one blank, 14 take 41 and push the description to the right.
            if (hex.size() < kHexColumn) hex.resize(kHexColumn, ' ');
            text += hex;
            text += ' ';
        }
        text += what;
        text += "\r\n";
        // No unlock() on this path, as the lock was not obtained.
        if (!file_->lock()) {
            file_.reset();
            return;
        }
        bool written = false;
        // An exception from write() is caught here, so that it counts as a failed write and
        // unlock() still runs.
        try {
            written = write(text);
        } catch (...) {
        }
        file_->unlock();   // whatever happened under the lock
        if (!written) file_.reset();
    } catch (...) {
        file_.reset();
    }
}

bool ExchangeLog::write(const std::string& text) {
    if (!file_->current()) {
        if (!file_->reopen()) return false;
        headerDue_ = true;
    }
    // Stamped under the lock, so that the stamps of a shared file never go back.
    const std::string stamp = stampText(file_->localTime()) + ' ';
    std::uint64_t size = file_->size();
    std::string head = headerDue_ || size == 0 ? header(stamp) : std::string();
    // With a limit of 1000 and 900 bytes in the file, a 24-byte stamp and 80 bytes of text would
    // make 1004, so the file is rotated first. An empty file is not rotated, so a line longer than
    // the limit is still written.
    if (size > 0 && size + head.size() + stamp.size() + text.size() > file_->limit()) {
        if (!file_->rotate()) return false;
        size = file_->size();   // a move that failed leaves the old file, which is not empty
        // The header may not have been due in the old file, but the new one needs it.
        head = header(stamp);
    }
    std::string out = size == 0 ? kByteOrderMark : "";
    out += head;
    out += stamp;
    out += text;
    if (!file_->append(out)) return false;
    // Cleared only after the append succeeded, so a header that was not written stays due.
    headerDue_ = false;
    return true;
}

std::string ExchangeLog::header(const std::string& stamp) {
    const LogOrigin o = file_->origin();
    const auto known = [](const std::string& s) { return s.empty() ? std::string("unknown") : s; };
    std::string settings;
    // A settings callback that throws costs only its own text: the header then says "settings
    // unknown" and the line is still written.
    try {
        if (settings_) settings = settings_();
    } catch (...) {
        settings.clear();
    }
    for (char& c : settings)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';   // one line, whatever the driver says
    std::string out;
    const auto add = [&](const std::string& line) { out += stamp + "# " + line + "\r\n"; };
    add("driver " + known(o.driver) + ", file version " + known(o.version));
    add("library " + known(o.library));
    add("process " + std::to_string(o.processId) + ", " + known(o.executable));
    add("settings " + known(settings));
    return out;
}

}  // namespace common
