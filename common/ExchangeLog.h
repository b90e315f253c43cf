// The exchange log of one driver: what crossed its serial line and the
// host's calls that caused it, one text line each, for a field engineer.
// Off unless the platform gave it a file. Nothing here throws and nothing
// that fails here changes what the driver does: a line that cannot be
// written is dropped, and the file is given up until the next reopen.
//
// A line is the local time, a mark (= a host call, > bytes sent, < bytes
// received, ! a note) and, for bytes, their hex padded to kHexColumn before
// what they are. rivona opening its ЗЕЛВАР-12 on the first attempt, then
// kassin reading a byte and sending the mode password, hidden:
//
//   2026-12-21 10:00:01.100 = ВыделитьПорт/TakePort()
//   2026-12-21 10:00:01.101 ! COM1 opened at 10416 baud, 8N1
//   2026-12-21 10:00:01.103 > F0 F0 F0 F0 F0 F0 00 FD FF 02 0F 0F E3  read identity 0xFFFD version, 2 bytes, attempt 1
//   2026-12-21 10:00:01.117 < E3                                      acknowledgement right
//   2026-12-21 10:00:01.124 < 23 01 24                                check right: firmware 2.3
//   ...
//   2026-12-21 10:00:01.301 = ВыделитьПорт/TakePort -> 1, error 0
//
//   2026-12-21 10:00:02.410 > 00 00 00 01 07 FC 01 FA                 read settings 0x07FC password flag, 1 byte, attempt 1/10
//   2026-12-21 10:00:02.413 < FA                                      echo right
//   2026-12-21 10:00:02.418 < 00 FF                                   password R entered
//   2026-12-21 10:00:02.420 > 00 ** ** ** ** ** ** **                 mode password
//   2026-12-21 10:00:02.423 <                                         echo right (not shown)
//
// Texts are UTF-8; the file starts with a byte-order mark so that Notepad
// shows the Russian names on any Windows.
//
// Before its first line in a file (after the log is opened or reopened,
// after a rotation, and in a file that another writer started), a writer
// puts its header: who writes, and the driver's settings at that moment
// (# marks its lines):
//
//   2026-12-21 10:00:01.100 # driver kassin, file version 1.2.0.0
//   2026-12-21 10:00:01.100 # library C:\Zelvar\kassin.dll
//   2026-12-21 10:00:01.100 # process 1234, C:\1Cv77\BIN\1cv7s.exe
//   2026-12-21 10:00:01.100 # settings COM3, 57600 baud, device 000001
//
// Two writers may share the file (two host processes, two objects): each
// line, with its header and a rotation before it, is written under the
// file's lock, into the current file (LogFile.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/Hex.h"
#include "common/LogFile.h"

namespace common {

class ExchangeLog {
    // A callable that builds a line's text.
    template <typename Text>
    using IfText = std::enable_if_t<std::is_invocable_v<Text&> && !std::is_convertible_v<Text, std::string>>;

public:
    // Asks `open` for the file now and at each reopen(); a null answer means
    // the switch is off.
    using Opener = std::function<std::unique_ptr<LogFile>()>;

    // Bytes of hex shown per line; longer blocks end in "... (N bytes)".
    static constexpr std::size_t kMaxShownBytes = 300;
    // The hex column is padded to this width so that the descriptions line up.
    static constexpr std::size_t kHexColumn = 39;

    ExchangeLog() = default;
    explicit ExchangeLog(Opener open);
    ExchangeLog(const ExchangeLog&) = delete;
    ExchangeLog& operator=(const ExchangeLog&) = delete;

    // What the header says of the settings in force ("COM3, 57600 baud,
    // device 000001"), asked each time a header is written; the driver's
    // device layer sets it. Without one the header says "settings unknown".
    using Settings = std::function<std::string()>;
    void describeSettings(Settings settings) { settings_ = std::move(settings); }

    // Reads the switch again: a driver calls it when it opens its port, so
    // that a log switched on meanwhile starts without restarting the host.
    void reopen();
    // True while a file is open: the lazy forms below build their text only then.
    bool on() const { return file_ != nullptr; }

    // Bytes sent to the device / received from it, with what they are.
    void sent(const std::uint8_t* bytes, std::size_t n, const std::string& what);
    void sent(const std::vector<std::uint8_t>& bytes, const std::string& what) {
        sent(bytes.data(), bytes.size(), what);
    }
    // As sent(), with `hideCount` bytes from `hideFrom` shown as "**" (a
    // password on the wire).
    void sentHiding(const std::uint8_t* bytes, std::size_t n, std::size_t hideFrom, std::size_t hideCount,
                    const std::string& what);
    void received(const std::uint8_t* bytes, std::size_t n, const std::string& what);
    void received(const std::vector<std::uint8_t>& bytes, const std::string& what) {
        received(bytes.data(), bytes.size(), what);
    }
    // How an attempt ended without bytes: a time-out, a check that failed.
    void note(const std::string& what);
    // A host call or property write and its outcome.
    void call(const std::string& what);

    // The same lines with a text that is built only while the log is on:
    // log.note([&] { return "records " + std::to_string(n); }). A note or
    // call whose text comes back empty writes no line (nothing to say).
    template <typename Text, typename = IfText<Text>>
    void note(Text&& what) {
        if (!on()) return;
        const std::string text = what();
        if (!text.empty()) note(text);
    }
    template <typename Text, typename = IfText<Text>>
    void call(Text&& what) {
        if (!on()) return;
        const std::string text = what();
        if (!text.empty()) call(text);
    }
    template <typename Text, typename = IfText<Text>>
    void sent(const std::uint8_t* bytes, std::size_t n, Text&& what) {
        if (on()) sent(bytes, n, std::string(what()));
    }
    template <typename Text, typename = IfText<Text>>
    void received(const std::uint8_t* bytes, std::size_t n, Text&& what) {
        if (on()) received(bytes, n, std::string(what()));
    }
    template <typename Text, typename = IfText<Text>>
    void sentHiding(const std::uint8_t* bytes, std::size_t n, std::size_t hideFrom, std::size_t hideCount,
                    Text&& what) {
        if (on()) sentHiding(bytes, n, hideFrom, hideCount, std::string(what()));
    }
    template <typename Text, typename = IfText<Text>>
    void sent(const std::vector<std::uint8_t>& bytes, Text&& what) {
        sent(bytes.data(), bytes.size(), std::forward<Text>(what));
    }
    template <typename Text, typename = IfText<Text>>
    void received(const std::vector<std::uint8_t>& bytes, Text&& what) {
        received(bytes.data(), bytes.size(), std::forward<Text>(what));
    }

private:
    void line(char mark, const std::uint8_t* bytes, std::size_t n, const std::string& what, std::size_t hideFrom = 0,
              std::size_t hideCount = 0) noexcept;
    // Under the file's lock: the header (when due), the rotation (when the
    // line would pass the limit) and the line, in one append.
    bool write(const std::string& text);
    std::string header(const std::string& stamp);

    Opener open_;
    Settings settings_;
    std::unique_ptr<LogFile> file_;
    bool headerDue_ = true;   // this writer has not written into the file in hand yet
};

// Helpers for descriptions (and common/Hex.h for bytes).
std::string plural(std::size_t n, const char* one);  // "1 byte", "3 bytes"
std::string milliseconds(std::uint64_t ms);          // "60 ms"

}  // namespace common
