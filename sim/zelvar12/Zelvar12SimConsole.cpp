/*
 * Lets a user or a driving program set up and steer the simulated register. Command-line options
 * are first collected in a plain options struct; those outside its model part are then passed to a
 * model by a separate call. Console lines act on a running model at once and return their answers
 * as text, without printing anything. A small robot plays the cashier by watching the model's log
 * of frames, so it has to be called again and again while the driver works.
 */
#include "sim/core/HexText.h"
#include "sim/zelvar12/Zelvar12SimConsole.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace sim {

// Written by hand beside the parser, so a new option has to be added in both places.
const char* const kZelvar12SimUsage =
    "[--firmware 2.2|2.3|HH] [--register-number N] [--drawer-cash X] [--integer-mode] [--discount-mode]\n"
    "  [--payment-base 0|2048] [--payment-records N] [--key-ms N] [--print-line-ms N] [--wire-baud N] [--pace-input]\n"
    "  [--cashier-after-ms N] [--silent | --bad-ack | --bad-check | --bad-echo | --drop-second]\n"
    "  [--fault-count N] [--no-paper] [--busy] [--tape-full] [--keys-stuck] [--clock-skew-min N] [--quiet]\n"
    "  [--repeated-run runs-again|ignored|prints-again] [--run-byte-clear after-keys|at-once]\n"
    "  [--data-phase gives-up|waits] [--silent-while-running] [--variant NAME]";

namespace {

// The whole text must be a number: "12x" is refused because the end pointer stops at the x. Null
// and empty text are refused too, so a missing argument can be passed straight in. out may be
// written even on failure (12 for "12x"), so use it only after true.
bool parseInt(const char* text, long long& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    out = std::strtoll(text, &end, 10);
    return end && *end == '\0';
}

// Takes an amount in whole units and gives hundredths. The 0.5 rounds to the nearest one: in
// binary 19.99 * 100 can come out just below 1999, and the cast alone would cut it to 1998. Unlike
// parseInt, it leaves the result untouched on failure.
bool parseMoney(const char* text, std::uint64_t& hundredths) {
    if (!text || !*text) return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (!end || *end != '\0' || v < 0) return false;
    hundredths = static_cast<std::uint64_t>(v * 100 + 0.5);
    return true;
}

const char* faultName(Zelvar12Model::Fault f) {
    switch (f) {
    case Zelvar12Model::Fault::None: return "none";
    case Zelvar12Model::Fault::Silent: return "silent";
    case Zelvar12Model::Fault::BadAck: return "bad-ack";
    case Zelvar12Model::Fault::BadCheck: return "bad-check";
    case Zelvar12Model::Fault::BadEcho: return "bad-echo";
    case Zelvar12Model::Fault::DropSecond: return "drop-second";
    case Zelvar12Model::Fault::LateAck: return "late-ack";
    case Zelvar12Model::Fault::LateEcho: return "late-echo";
    }
    return "?";
}

// Searches by faultName, so both directions share one spelling, but a new fault must also join
// this list. The late faults have no command-line option and are reached only through the
// console's fault command.
bool faultFromName(const std::string& name, Zelvar12Model::Fault& f) {
    for (auto k : {Zelvar12Model::Fault::None, Zelvar12Model::Fault::Silent, Zelvar12Model::Fault::BadAck,
                   Zelvar12Model::Fault::BadCheck, Zelvar12Model::Fault::BadEcho, Zelvar12Model::Fault::DropSecond,
                   Zelvar12Model::Fault::LateAck, Zelvar12Model::Fault::LateEcho})
        if (name == faultName(k)) {
            f = k;
            return true;
        }
    return false;
}

// Each part is made positive before it is divided, and the sign is printed apart, so -5 gives
// "-0.05".
std::string money(std::int64_t h) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", h < 0 ? "-" : "", static_cast<long long>((h < 0 ? -h : h) / 100),
                  static_cast<long long>((h < 0 ? -h : h) % 100));
    return buf;
}

}  // namespace

// Options are read from left to right, and the first error ends the loop. What was read before it
// stays in the result, so the caller has to look at error and help before using the rest.
Zelvar12SimOptions parseZelvar12SimOptions(int argc, char** argv) {
    Zelvar12SimOptions o;
    // Steps i on to the next argument and returns it, or returns null at the end. The argument is
    // taken whatever it looks like, which lets "--clock-skew-min -30" work.
    auto value = [&](int& i) -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    for (int i = 1; i < argc && o.error.empty(); ++i) {
        const std::string a = argv[i];
        long long n = 0;
        // Checks the range and leaves the number in n for the caller. The bounds also keep the
        // narrowing casts after each call from losing digits.
        auto needInt = [&](long long lo, long long hi) {
            const char* v = value(i);
            if (!parseInt(v, n) || n < lo || n > hi) {
                o.error = a + " needs a whole number " + std::to_string(lo) + ".." + std::to_string(hi);
                return false;
            }
            return true;
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--firmware") {
            const char* v = value(i);
            const std::string f = v ? v : "";
            // The two named versions have short forms. Otherwise exactly two hex digits are taken
            // as the version byte itself, so "21" gives 0x21.
            if (f == "2.2" || f == "22") o.model.versionByte = 0x22;
            else if (f == "2.3" || f == "23") o.model.versionByte = 0x23;
            else if (f.size() == 2 && std::isxdigit(static_cast<unsigned char>(f[0])) &&
                     std::isxdigit(static_cast<unsigned char>(f[1])))
                o.model.versionByte = static_cast<std::uint8_t>(std::strtoul(f.c_str(), nullptr, 16));
            else o.error = "--firmware needs 2.2, 2.3 or a version byte in hex (e.g. 21)";
        } else if (a == "--register-number") {
            if (needInt(0, 99999999)) o.model.registerNumber = static_cast<std::uint32_t>(n);
        } else if (a == "--drawer-cash") {
            if (!parseMoney(value(i), o.model.drawerCashHundredths)) o.error = "--drawer-cash needs an amount";
        } else if (a == "--integer-mode") {
            o.model.integerMode = true;
        } else if (a == "--discount-mode") {
            o.model.discountMode = true;
        } else if (a == "--payment-base") {
            if (needInt(0, 2048)) {
                // The range alone would let 1000 through, so the two allowed values are checked
                // separately.
                if (n != 0 && n != 2048) o.error = "--payment-base needs 0 or 2048";
                o.model.paymentBase = static_cast<int>(n);
            }
        } else if (a == "--payment-records") {
            if (needInt(0, 1600)) o.model.paymentRecords = static_cast<int>(n);
        } else if (a == "--key-ms") {
            if (needInt(0, 60000)) o.model.keyMs = static_cast<std::uint32_t>(n);
        } else if (a == "--print-line-ms") {
            if (needInt(0, 60000)) o.model.printLineMs = static_cast<std::uint32_t>(n);
        } else if (a == "--wire-baud") {
            if (needInt(0, 1000000)) o.wireBaud = static_cast<std::uint32_t>(n);
        } else if (a == "--pace-input") {
            o.model.paceInput = true;
        } else if (a == "--cashier-after-ms") {
            if (needInt(0, 86400000)) o.cashierAfterMs = static_cast<int>(n);
        } else if (a == "--silent") {
            o.fault = Zelvar12Model::Fault::Silent;
        } else if (a == "--bad-ack") {
            o.fault = Zelvar12Model::Fault::BadAck;
        } else if (a == "--bad-check") {
            o.fault = Zelvar12Model::Fault::BadCheck;
        } else if (a == "--bad-echo") {
            o.fault = Zelvar12Model::Fault::BadEcho;
        } else if (a == "--drop-second") {
            o.fault = Zelvar12Model::Fault::DropSecond;
        } else if (a == "--fault-count") {
            // The range starts at -1, the same count the console's fault command passes when none
            // is given.
            if (needInt(-1, 1000000000)) o.faultCount = static_cast<int>(n);
        } else if (a == "--no-paper") {
            o.noPaper = true;
        } else if (a == "--busy") {
            o.busy = true;
        } else if (a == "--tape-full") {
            o.tapeFull = true;
        } else if (a == "--keys-stuck") {
            o.keysStuck = true;
        } else if (a == "--clock-skew-min") {
            if (needInt(-100000, 100000)) o.clockSkewMinutes = static_cast<int>(n);
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--repeated-run") {
            const char* v = value(i);
            // A failed parse leaves the reading as it was and sets only the error.
            if (!parseRepeatedRun(v ? v : "", o.model.readings.repeatedRun))
                o.error = "--repeated-run needs runs-again, ignored or prints-again";
        } else if (a == "--run-byte-clear") {
            const char* v = value(i);
            if (!parseRunByteClear(v ? v : "", o.model.readings.runByteClear))
                o.error = "--run-byte-clear needs after-keys or at-once";
        } else if (a == "--data-phase") {
            const char* v = value(i);
            if (!parseDataPhase(v ? v : "", o.model.readings.dataPhase))
                o.error = "--data-phase needs gives-up or waits";
        } else if (a == "--silent-while-running") {
            o.model.readings.answersWhileRunning = false;
        } else if (a == "--variant") {
            const char* v = value(i);
            const Zelvar12Variant* variant = findZelvar12Variant(v ? v : "");
            if (!variant) {
                o.error = "--variant needs one of";
                // The list of names is built from the table, so a new variant appears in the
                // message without a change here.
                for (const Zelvar12Variant& known : zelvar12Variants()) o.error += std::string(" ") + known.name;
            } else {
                // A variant replaces all readings and both times, so order matters: "--variant X
                // --key-ms 50" keeps the 50, while the other way round the variant's own key time
                // wins.
                o.model.readings = variant->readings;
                o.model.keyMs = variant->keyMs;
                o.model.printLineMs = variant->printLineMs;
            }
        } else if (a == "--pty-link") {
            // Skips the option's value too; otherwise the loop would take it for an option of its
            // own and report it as unknown.
            ++i;  // the pty runner's
        } else if (a == "--no-pace" || a == "--verbose") {
            // the pty runner's
        } else {
            o.error = "unknown option " + a;
        }
    }
    return o;
}

// Passes on only the settings outside o.model. The fault is set only if one was chosen, but the
// other setters run in any case, so calling this on a model in use also resets its paper, idle,
// tape, key and clock state.
void applyZelvar12SimOptions(const Zelvar12SimOptions& o, Zelvar12Model& model) {
    model.setReplyBaud(o.wireBaud);
    if (o.fault != Zelvar12Model::Fault::None) model.setFault(o.fault, o.faultCount);
    model.setPaper(!o.noPaper);
    model.setIdle(!o.busy);
    model.setTapeFull(o.tapeFull);
    model.setKeysStuck(o.keysStuck);
    model.setClockSkewMinutes(o.clockSkewMinutes);
}

// Gives one element per output line, without line breaks. The "| " prefix keeps receipt text from
// being mistaken for the BEGIN and END lines by a program that reads the output. The END line
// repeats the number, the purchase count and the total, so these need not be picked out of the
// text.
std::vector<std::string> receiptBlock(const PrintedReceipt& r) {
    std::vector<std::string> out;
    out.push_back("RECEIPT BEGIN " + std::to_string(r.number));
    for (const std::string& line : r.lines) out.push_back("| " + line);
    out.push_back("RECEIPT END " + std::to_string(r.number) + " purchases=" + std::to_string(r.purchases.size()) +
                  " total=" + money(r.totalHundredths));
    return out;
}

// Words are split at white space. A blank line gets no answer; a line with a word gets exactly
// one, starting with OK or ERROR or with the name of what was asked for, so a driving program can
// pair answers with commands.
Zelvar12ConsoleOutcome runZelvar12ConsoleLine(const std::string& line, Zelvar12Model& model) {
    Zelvar12ConsoleOutcome out;
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) return out;
    const std::string& c = w[0];
    // Used inside the conditions below, so "paper maybe" matches no branch and ends as an unknown
    // command. v changes only when the word is on or off.
    auto onOff = [&](bool& v) {
        if (w.size() < 2 || (w[1] != "on" && w[1] != "off")) return false;
        v = w[1] == "on";
        return true;
    };
    bool flag = false;
    if (c == "request" || c == "cashier") {
        model.pressCashierRequest();
        out.lines.push_back("OK request pending");
    } else if (c == "paper" && onOff(flag)) {
        model.setPaper(flag);
        out.lines.push_back(std::string("OK paper ") + (flag ? "on" : "off"));
    } else if (c == "idle" && onOff(flag)) {
        model.setIdle(flag);
        out.lines.push_back(std::string("OK idle ") + (flag ? "on" : "off"));
    } else if (c == "tape" && w.size() >= 2 && (w[1] == "full" || w[1] == "ok")) {
        model.setTapeFull(w[1] == "full");
        out.lines.push_back("OK tape " + w[1]);
    } else if (c == "keys-stuck" && onOff(flag)) {
        model.setKeysStuck(flag);
        out.lines.push_back(std::string("OK keys-stuck ") + (flag ? "on" : "off"));
    } else if (c == "skew" && w.size() >= 2) {
        long long n = 0;
        if (!parseInt(w[1].c_str(), n)) {
            out.lines.push_back("ERROR skew needs minutes");
        } else {
            model.setClockSkewMinutes(static_cast<int>(n));
            out.lines.push_back("OK skew " + w[1]);
        }
    } else if (c == "fault" && w.size() >= 2) {
        Zelvar12Model::Fault f;
        // Stays -1 unless a third word is given. An unknown fault name ends the check before the
        // count is read, and f is used only when the name was found.
        long long count = -1;
        if (!faultFromName(w[1], f) || (w.size() >= 3 && !parseInt(w[2].c_str(), count))) {
            out.lines.push_back("ERROR fault none|silent|bad-ack|bad-check|bad-echo|drop-second|late-ack|late-echo [COUNT]");
        } else {
            model.setFault(f, static_cast<int>(count));
            out.lines.push_back("OK fault " + w[1]);
        }
    } else if (c == "records" && w.size() >= 2) {
        long long n = 0;
        if (!parseInt(w[1].c_str(), n) || n < 0 || n > 2000) {
            out.lines.push_back("ERROR records needs a count 0..2000");
        } else {
            // Sets the number of records directly, without printing any receipts.
            model.fillPaymentRecords(static_cast<int>(n));  // as if the shift had been closed, say
            out.lines.push_back("OK records " + w[1]);
        }
    } else if (c == "records") {
        // Reached only by the bare word, since the branch above takes any line with a count. It
        // shows the number of records and where they begin.
        out.lines.push_back("RECORDS " + std::to_string(model.paymentRecordCount()) + " base " +
                            std::to_string(model.paymentBase()));
    } else if (c == "memory" && w.size() >= 2) {
        // The address is read as hex but the count as decimal: "memory 50 20" shows twenty bytes
        // from 0x50. Without a count 16 bytes are shown, and 256 is the most in one answer.
        const unsigned long a = std::strtoul(w[1].c_str(), nullptr, 16);
        const unsigned long n = w.size() >= 3 ? std::strtoul(w[2].c_str(), nullptr, 10) : 16;
        out.lines.push_back("MEMORY " + w[1] + " " +
                            hexText(model.memory(static_cast<std::uint16_t>(a), n > 256 ? 256 : n)));
    } else if (c == "status") {
        const CivilTime t = model.registerTime();
        char clock[40];
        std::snprintf(clock, sizeof clock, "%02d.%02d.%04d %02d:%02d", t.day, t.month, t.year, t.hour, t.minute);
        // Everything goes into one line, with the readings last because their description contains
        // commas and spaces.
        out.lines.push_back("STATUS firmware " + std::to_string(model.firmware()) + " paper " +
                            (model.paper() ? "on" : "off") + " request " + (model.requestPending() ? "yes" : "no") +
                            " keyboard " + (model.keyboardLocked() ? "locked" : "free") + " clock " + clock +
                            " records " + std::to_string(model.paymentRecordCount()) + " receipts " +
                            std::to_string(model.receipts().size()) + " fault " + faultName(model.fault()) +
                            " readings " + model.readings().describe());
    } else if (c == "echo") {
        out.lines.push_back("OK " + line);  // lets a driving program know its commands before it were done
    } else if (c == "quit" || c == "exit") {
        // Only sets a flag; ending the loop is up to the caller.
        out.quit = true;
        out.lines.push_back("OK quit");
    } else if (c == "help") {
        out.lines.push_back(
            "COMMANDS request | paper on|off | idle on|off | tape full|ok | keys-stuck on|off | skew MIN | "
            "fault KIND [COUNT] | records [N] | memory HEXADDR [N] | status | echo TEXT | quit");
    } else {
        out.lines.push_back("ERROR unknown command: " + line);
    }
    return out;
}

// Presses the request key once for each wait of the driver. Call it regularly: framesSeen_
// remembers the place in the log, so a frame is looked at once. A negative delay turns the robot
// off.
void CashierRobot::observe(Zelvar12Model& model) {
    if (afterMs_ < 0) return;
    const auto& frames = model.frames();
    if (framesSeen_ > frames.size()) framesSeen_ = 0;  // logs were cleared
    for (; framesSeen_ < frames.size(); ++framesSeen_) {
        const auto& f = frames[framesSeen_];
        // A frame with command 0x02 and address 0x0105, low byte first, counts as the driver
        // asking whether the cashier has pressed.
        const bool poll = f.command == 0x02 && f.addressLow == 0x05 && f.addressHigh == 0x01;
        // The driver polls many times during one wait, so armed_ lets only the first poll schedule
        // a press. If a request is already pending, for example from the console, nothing is
        // scheduled and the robot stays armed.
        if (poll && armed_ && !model.requestPending()) {
            model.scheduleCashierRequest(static_cast<std::uint32_t>(afterMs_));
            armed_ = false;
            // The count at this moment is the mark for arming again: with 3 requests taken now,
            // the robot waits for the fourth. That check comes after the loop, so polls already
            // logged by then do not bring a second press.
            takenAtPress_ = model.requestsTaken();
        }
    }
    // The driver took the request: the next wait gets its own press.
    if (!armed_ && model.requestsTaken() > takenAtPress_) armed_ = true;
}

}  // namespace sim
