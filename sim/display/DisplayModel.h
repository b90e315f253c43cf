// The simulated customer display: 40 character positions with a cursor, a
// character table, a speed of its own port, three demo slots and a printer
// switch. It carries out the framed commands (04 01 letter parameters 17)
// and answers each with one byte by its reply policy, shows text bytes at the
// cursor, switches the printer with 1B 47 / 1B 53, answers the read-back
// 04 01 54 17 with its positions, and sends bytes on its own on request.
// It records every byte received and every command it parsed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/core/DeviceModel.h"
#include "sim/display/DisplayInputParser.h"
#include "sim/display/DisplayReplyPolicy.h"
#include "sim/display/DisplayScreen.h"

namespace sim {

struct DisplayCommandRecord {
    enum class Kind {
        Text, Clear, Cursor, CodeTable, Speed, DemoSave, DemoShow, ReadBack,
        PrinterOn, PrinterOff, UnknownFrame, UnknownEscape, BrokenFrame,
    };
    Kind kind;
    char letter = 0;                 // framed commands: the letter replies go by
    Bytes bytes;                     // as received
    std::vector<int> numbers;        // parameters as numbers (byte - 0x30); speed: the rate
    bool carriedOut = false;         // false when refused or not understood
    std::optional<Bytes> reply;      // framed commands: what was sent back (empty: nothing)
    std::uint64_t atMs = 0;

    // One line, e.g. `clear 1 40 [04 01 43 31 58 17] -> ACK`, `text "Привет" [8F E0 A8 A2 A5 E2]`.
    std::string describe() const;
};

class DisplayModel : public DeviceModel {
public:
    static constexpr int kDemoSlots = 3;

    DisplayModel() = default;

    // DeviceModel
    void onAttach(DeviceLink& link) override { link_ = &link; }
    void onReceive(const std::uint8_t* data, std::size_t n, DeviceLink& link) override;
    void onHostOpen(DeviceLink& link) override;

    // How commands are answered.
    DisplayReplyPolicy& replies() { return replies_; }
    // A read-back answers with the first n positions only (0..40; default 40).
    void setReadBackLimit(int n);
    int readBackLimit() const { return readBackLimit_; }

    // Sends bytes to the computer on the display's own account.
    void sendUnsolicited(const Bytes& bytes, std::uint32_t delayMs = 0);

    // State.
    const DisplayScreen& screen() const { return screen_; }
    std::string screenUtf8() const { return screen_.utf8(); }
    const std::string& screenBytes() const { return screen_.bytes(); }
    int cursor() const { return screen_.cursor(); }
    // Puts bytes straight into the positions (a display showing what no command wrote).
    void loadScreen(const std::string& bytes) { screen_.load(bytes); }
    int codeTable() const { return codeTable_; }             // 1..11; 1 at power-on
    std::uint32_t displaySpeed() const { return speed_; }    // the display's own rate; 9600 at power-on
    bool printerOn() const { return printerOn_; }
    std::optional<std::string> demo(int slot) const;         // 1..3, saved screen bytes
    std::optional<std::pair<int, int>> shownDemo() const { return shownDemo_; }

    // Records.
    const Bytes& received() const { return received_; }
    const std::vector<DisplayCommandRecord>& commands() const { return commands_; }
    void clearRecords();

private:
    void onFrame(const Bytes& frame);
    void onEscape(const Bytes& escape);
    void onText(const Bytes& text);
    // Fills letter, kind, numbers and validity of a frame; false when not understood.
    bool understand(DisplayCommandRecord& record) const;
    void carryOut(const DisplayCommandRecord& record);
    Bytes readBackAnswer() const;
    DisplayCommandRecord record(DisplayCommandRecord::Kind kind, const Bytes& bytes) const;

    DeviceLink* link_ = nullptr;
    DisplayInputParser parser_;
    DisplayReplyPolicy replies_;
    DisplayScreen screen_;
    int codeTable_ = 1;
    std::uint32_t speed_ = 9600;
    bool printerOn_ = false;
    std::array<std::optional<std::string>, kDemoSlots> demos_;
    std::optional<std::pair<int, int>> shownDemo_;
    int readBackLimit_ = DisplayScreen::kWidth;

    Bytes received_;
    std::vector<DisplayCommandRecord> commands_;
};

}  // namespace sim
