/*
 * Turns the simulator's command line and its typed commands into calls on one Zelvar15Model.
 * Options are first parsed into a plain struct with no model at hand, the first problem being kept
 * as text in its error field; applying them is a separate step, which can still fail on a tape
 * file. The console splits a typed line into words, picks a branch by the first one, and hands a
 * line that no branch takes to the tape script, so commands and tape statements share one prompt.
 * Replies are gathered as lines for the caller to print.
 */
#include "sim/zelvar15/Zelvar15SimConsole.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sim/zelvar15/Zelvar15Tape.h"

namespace sim {

// The caller prints the program name in front and its own text behind, so this begins straight
// with the options and ends without a newline.
const char* const kZelvar15SimUsage =
    "[--device N] [--speed INDEX] [--fault KIND[:N]]... [--result CODE[:N]] [--status CODE[:N]]\n"
    "    [--tape FILE]... [--full-tape] [--clock \"DD.MM.YY HH:MM[:SS]\"] [--serial HEX8]\n"
    "    [--version HH] [--fm-version HH] [--fiscal] [--no-extension] [--reply-delay MS]\n"
    "    [--barcode-every MS DIGITS] [--barcodes-in-replies COUNT SEED] [--print-request-every MS] [--quiet]\n"
    "    [--readings VARIANT] [--cash-counters 4-3|1-2|none] [--cash-counted at-once|at-close]\n"
    "    [--annul-zero last-sale|whole-receipt] [--sale-numbers from-first|from-last]\n"
    "    [--name-sum refused|taken|unchecked] [--effect-delay MS]\n"
    "  KIND: silent, wrong-echo, bad-check, no-write-ack, wrong-exec-ack, no-result";

namespace {

// Succeeds only if strtol consumed the whole string: "12x" is refused, while "1F" in base 16 gives
// 31. On failure out keeps its old value, so a default set by the caller survives.
bool toInt(const std::string& s, int& out, int base = 10) {
    if (s.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, base);
    if (*end != '\0') return false;
    out = static_cast<int>(v);
    return true;
}

// "VALUE" or "VALUE:TIMES".
bool valueAndTimes(const std::string& s, int& value, int& times, int base = 10) {
    // "5:3" gives value 5 and times 3, while a bare "5" leaves times at kFaultAlways. The base
    // applies to the value alone; the count is read as decimal. "5:" and "5:0" both fail, the
    // first on the empty count and the second on the range test.
    const std::size_t colon = s.find(':');
    times = kFaultAlways;
    if (colon == std::string::npos) return toInt(s, value, base);
    return toInt(s.substr(0, colon), value, base) && toInt(s.substr(colon + 1), times) && times > 0;
}

// Breaks at runs of whitespace, so a blank line gives an empty vector. Quotes have no meaning
// here: a quoted name with a space in it comes out as two words.
std::vector<std::string> split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Binary mode hands the bytes on unchanged on either platform. An empty file still counts as read
// and gives an empty text; false means only that the file could not be opened, and text is then
// left alone.
bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

std::string dump(const Zelvar15Model& model, Zelvar15Space space, std::uint16_t address, std::size_t count) {
    std::string out;
    // With "plu-names", the longest name the help lists, the row header takes 15 characters and
    // the terminator, which fills this buffer exactly. A longer space name needs a larger buffer,
    // or snprintf cuts the header short.
    char buf[16];
    for (std::size_t row = 0; row < count; row += 16) {
        // Addresses wrap at 16 bits, in the header as in the reads below. A dump of 32 bytes from
        // FFF8 shows the rows FFF8 and 0008, and the first row runs on from FFFF to 0000.
        std::snprintf(buf, sizeof buf, "%s %04X:", spaceName(space), static_cast<unsigned>((address + row) & 0xFFFF));
        std::string line = buf;
        for (std::size_t i = row; i < count && i < row + 16; ++i) {
            std::snprintf(buf, sizeof buf, " %02X", model.memory().get(space, static_cast<std::uint16_t>(address + i)));
            line += buf;
        }
        // The newline goes in front of each row but the first, so the text has no trailing one and
        // can be a single entry among the console's lines.
        out += (out.empty() ? "" : "\n") + line;
    }
    return out;
}

bool parseSpace(const std::string& name, Zelvar15Space& space) {
    // Matching against spaceName keeps the names accepted here the same as those dump prints. A
    // new space has to be added to this list before the console can reach it.
    for (Zelvar15Space s : {Zelvar15Space::Settings, Zelvar15Space::Extension, Zelvar15Space::Tape, Zelvar15Space::PluNames})
        if (name == spaceName(s)) {
            space = s;
            return true;
        }
    return false;
}

// One entry is one printed line. The last entry stands for the statements run passes to the tape
// script; a verb added to run needs its own entry here.
const char* const kConsoleHelp[] = {
    "barcode DIGITS [from N] [after K]   send a barcode message (from another device number N);",
    "                          after K: spliced in after K bytes of the register's next replies (0: before them)",
    "barcodes-in-replies COUNT SEED   COUNT barcodes spliced into the replies where the seed picks",
    "print-request             send the lone 0xFF",
    "fault KIND [N] | fault none",
    "result CODE [N] | status CODE [N]   force result / status bytes",
    "device N | speed INDEX | clock DD.MM.YY HH:MM[:SS]",
    "load-tape FILE            run a tape script file",
    "dump SPACE ADDR [COUNT]   SPACE: settings, extension, tape, plu-names; ADDR in hex",
    "state                     device number, speed, clock, shift, tape position",
    "traffic [reset]           exchanges, memory reads and bytes each way since the start (or a reset)",
    "readings [VARIANT]        the readings of what the documents leave open; VARIANT switches to a named set",
    "quit",
    "any tape-script statement (shift, plu, tax, counter, receipt, tape, sale, plu-sale, record, full-tape)",
};

}  // namespace

bool parseRegisterClock(const std::string& text, ShortDateTime& out) {
    ShortDateTime t;
    // The result is the number of fields converted: 6 with seconds, 5 without. Anything less lacks
    // a part of the date or the time.
    const int n = std::sscanf(text.c_str(), "%d.%d.%d %d:%d:%d", &t.day, &t.month, &t.year, &t.hour, &t.minute,
                              &t.second);
    if (n < 5) return false;
    if (n == 5) t.second = 0;
    // Allows a four-digit year: "07.03.2024 9:05" becomes day 7, month 3, year 24, 9:05:00. The
    // reduction must come before the date check and the store, so that both spellings give the
    // same year.
    if (t.year >= 2000) t.year -= 2000;
    if (!Zelvar15Clock::validDate(t.day, t.month, t.year) || !Zelvar15Clock::validTime(t.hour, t.minute, t.second))
        return false;
    // Stored only after both checks, so a refused text leaves the caller's clock as it was.
    out = t;
    return true;
}

Zelvar15SimOptions parseZelvar15SimOptions(int argc, char** argv) {
    Zelvar15SimOptions o;
    // Keeps the first error. A refused value can leave later words to be misread as options, and
    // their complaints must not hide the real cause.
    auto fail = [&o](const std::string& why) {
        if (o.error.empty()) o.error = why;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        // Steps i onto the next argument, so a branch may call it only after the bounds test and
        // once for each argument it takes. An option that lacks its value fails that test and ends
        // up as an unknown option.
        auto value = [&]() { return std::string(argv[++i]); };
        if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--pty-link") ++i;   // the pty runner's
        else if (a == "--no-pace" || a == "--verbose") {}
        else if (a == "--device" && hasValue) { if (!toInt(value(), o.device) || o.device < 0) fail("bad --device"); }
        else if (a == "--speed" && hasValue) {
            if (!toInt(value(), o.speedIndex) || o.speedIndex < 0 || o.speedIndex > 5) fail("--speed takes 0 ... 5");
        } else if (a == "--fault" && hasValue) {
            const std::string v = value();
            const std::size_t colon = v.find(':');
            Zelvar15Fault fault;
            int times = kFaultAlways;
            // Without a colon, substr(0, npos) is the whole word and times stays at kFaultAlways.
            // "silent:3" splits into the kind and 3. Repeated options add up in o.faults and are
            // injected in that order.
            if (!parseFault(v.substr(0, colon), fault) ||
                (colon != std::string::npos && (!toInt(v.substr(colon + 1), times) || times <= 0)))
                fail("bad --fault " + v);
            else o.faults.emplace_back(fault, times);
        } else if (a == "--result" && hasValue) {
            // The flag doubles as the parse result, so the value counts only when it was read
            // whole. The code is decimal, unlike --version and --serial, which are hexadecimal.
            o.resultSet = valueAndTimes(value(), o.result, o.resultTimes);
            if (!o.resultSet) fail("bad --result");
        } else if (a == "--status" && hasValue) {
            o.statusSet = valueAndTimes(value(), o.status, o.statusTimes);
            if (!o.statusSet) fail("bad --status");
        } else if (a == "--tape" && hasValue) o.tapeFiles.push_back(value());
        else if (a == "--full-tape") o.fullTape = true;
        else if (a == "--clock" && hasValue) {
            o.clockSet = parseRegisterClock(value(), o.clock);
            if (!o.clockSet) fail("bad --clock (DD.MM.YY HH:MM[:SS])");
        } else if (a == "--serial" && hasValue) {
            const std::string v = value();
            int serial = 0;
            o.serialSet = v.size() == 8 && toInt(v, serial, 16);
            // Read again as unsigned because toInt goes through a signed long: where long has 32
            // bits, FFFFFFFF would be clamped to 7FFFFFFF. The toInt call above only checks that
            // the digits are hexadecimal.
            o.serial = static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 16));
            if (!o.serialSet) fail("--serial takes 8 hex digits");
        } else if (a == "--version" && hasValue) { if (!toInt(value(), o.version, 16)) fail("bad --version"); }
        else if (a == "--fm-version" && hasValue) { if (!toInt(value(), o.fmVersion, 16)) fail("bad --fm-version"); }
        else if (a == "--fiscal") o.fiscal = true;
        else if (a == "--no-extension") o.noExtension = true;
        else if (a == "--reply-delay" && hasValue) {
            int ms = 0;
            if (!toInt(value(), ms) || ms < 0) fail("bad --reply-delay");
            o.replyDelayMs = static_cast<std::uint32_t>(ms);
        } else if (a == "--barcode-every" && i + 2 < argc) {
            int ms = 0;
            if (!toInt(value(), ms) || ms <= 0) fail("bad --barcode-every");
            o.barcodeEveryMs = static_cast<std::uint32_t>(ms);
            o.barcodeDigits = value();
        } else if (a == "--barcodes-in-replies" && i + 2 < argc) {
            int count = 0, seed = 0;
            // The || chain runs left to right, which guarantees that COUNT is consumed before
            // SEED. A count of 0 is accepted and means no barcodes.
            if (!toInt(value(), count) || count < 0 || !toInt(value(), seed)) fail("bad --barcodes-in-replies");
            o.barcodesInReplies = count;
            o.barcodeSeed = static_cast<std::uint32_t>(seed);
        } else if (a == "--print-request-every" && hasValue) {
            int ms = 0;
            if (!toInt(value(), ms) || ms <= 0) fail("bad --print-request-every");
            o.printRequestEveryMs = static_cast<std::uint32_t>(ms);
        } else if (a == "--quiet") o.quiet = true;
        else if (a == "--readings" && hasValue) {
            // A variant replaces the whole set of readings, including the effect delay. The
            // single-reading options below therefore hold only if they come after --readings;
            // given before it, they are overwritten.
            const Zelvar15Variant* v = findZelvar15Variant(value());
            if (!v) fail("unknown --readings variant (the sim README lists them)");
            else o.readings = v->readings;
        } else if (a == "--cash-counters" && hasValue) {
            if (!parseCashCounters(value(), o.readings.cashCounters)) fail("--cash-counters takes 4-3, 1-2 or none");
        } else if (a == "--cash-counted" && hasValue) {
            if (!parseCashCounted(value(), o.readings.cashCountedAtClose)) fail("--cash-counted takes at-once or at-close");
        } else if (a == "--annul-zero" && hasValue) {
            if (!parseAnnulZero(value(), o.readings.annulZero)) fail("--annul-zero takes last-sale or whole-receipt");
        } else if (a == "--sale-numbers" && hasValue) {
            if (!parseSaleNumbers(value(), o.readings.saleNumbers)) fail("--sale-numbers takes from-first or from-last");
        } else if (a == "--name-sum" && hasValue) {
            if (!parseNameSum(value(), o.readings.nameSum)) fail("--name-sum takes refused, taken or unchecked");
        } else if (a == "--effect-delay" && hasValue) {
            int ms = 0;
            if (!toInt(value(), ms) || ms < 0) fail("bad --effect-delay");
            o.readings.effectDelayMs = static_cast<std::uint32_t>(ms);
        } else fail("unknown option " + a);
    }
    return o;
}

bool applyZelvar15SimOptions(const Zelvar15SimOptions& o, Zelvar15Model& model, std::string& error) {
    model.setDeviceNumber(o.device);
    model.setSpeedIndex(o.speedIndex);
    for (const auto& [fault, times] : o.faults) model.faults().inject(fault, times);
    if (o.resultSet) model.faults().forceResult(static_cast<std::uint8_t>(o.result), o.resultTimes);
    if (o.statusSet) model.faults().forceStatus(static_cast<std::uint8_t>(o.status), o.statusTimes);
    // Set only on request, so a clock the caller gave the model beforehand stays.
    if (o.clockSet) model.setNow(o.clock);
    Zelvar15Memory& memory = model.memory();
    if (o.serialSet) memory.setNumber(Zelvar15Space::Tape, zv15::kSerialNumber, 4, o.serial);
    // Both versions are written even when the options are absent, so the defaults in
    // Zelvar15SimOptions decide what the model reports.
    memory.set(Zelvar15Space::Settings, zv15::kProgramVersion, static_cast<std::uint8_t>(o.version));
    model.setFmVersion(static_cast<std::uint8_t>(o.fmVersion));
    if (o.fiscal) memory.set(Zelvar15Space::Tape, zv15::kFiscalMode, 0x01);
    if (o.noExtension) memory.set(Zelvar15Space::Settings, zv15::kExtensionModule, 0xF0);
    model.setReplyDelayMs(o.replyDelayMs);
    model.setLogReads(!o.quiet);
    model.setReadings(o.readings);
    Zelvar15Tape tape(memory);
    // Files load in command-line order, each on top of what the earlier ones wrote. If one fails,
    // the settings and files before it stay applied, so the caller should give up the model on
    // false.
    for (const std::string& path : o.tapeFiles) {
        std::string script;
        if (!readFile(path, script)) return error = "cannot read " + path, false;
        if (!tape.loadScript(script, error)) return error = path + ": " + error, false;
    }
    // Comes after the files so that a shift opened by a script is used; a shift is opened here
    // only if there is none.
    if (o.fullTape) tape.fillFullTape();
    // Zero stands for "not asked for": the parser refuses 0 as an interval, so no valid setting is
    // lost.
    if (o.barcodeEveryMs) model.sendBarcodeEvery(o.barcodeEveryMs, o.barcodeDigits);
    // The model takes the seed first and the count second, the reverse of the command line.
    if (o.barcodesInReplies) model.sendRandomBarcodesInReplies(o.barcodeSeed, o.barcodesInReplies);
    if (o.printRequestEveryMs) model.sendPrintRequestEvery(o.printRequestEveryMs);
    return true;
}

Zelvar15ConsoleOutcome Zelvar15Console::run(const std::string& line) {
    Zelvar15Model& model = model_;
    Zelvar15ConsoleOutcome out;
    const std::vector<std::string> w = split(line);
    if (w.empty()) return out;
    const std::string& verb = w[0];
    auto say = [&out](const std::string& text) { out.lines.push_back(text); };
    // Several conditions below parse into n as part of the test. With a bad number such a branch
    // is not taken and the line falls to the tape script at the end: "speed 9" goes there.
    // Branches that test only the word count print their own usage line.
    int n = 0, times = kFaultAlways;
    if (verb == "quit") out.quit = true;
    else if (verb == "help") {
        for (const char* h : kConsoleHelp) say(h);
    } else if (verb == "barcode" && w.size() >= 2) {
        // -1 means not given. It cannot be 0, because "after 0" is a valid request to put the
        // barcode before the reply's bytes.
        int from = -1, after = -1;
        bool ok = true;
        // Walks keyword and value pairs in either order: "barcode 123 after 4 from 2" sets after
        // to 4 and from to 2. A keyword without a value ends the loop with the usage line.
        for (std::size_t i = 2; ok && i < w.size(); i += 2) {
            if (i + 1 >= w.size()) ok = false;
            else if (w[i] == "from") ok = toInt(w[i + 1], from) && from >= 0;
            else if (w[i] == "after") ok = toInt(w[i + 1], after) && after >= 0;
            else ok = false;
        }
        if (!ok) say("usage: barcode DIGITS [from N] [after K]");
        else if (after >= 0) model.sendBarcodeInReply(w[1], static_cast<std::size_t>(after), from);
        else model.sendBarcode(w[1], from);
    } else if (verb == "barcodes-in-replies" && w.size() == 3) {
        int count = 0, seed = 0;
        if (toInt(w[1], count) && count >= 0 && toInt(w[2], seed))
            model.sendRandomBarcodesInReplies(static_cast<std::uint32_t>(seed), count);
        else
            say("usage: barcodes-in-replies COUNT SEED");
    } else if (verb == "print-request") model.sendPrintRequest();
    // "none" as the ZELVAR-12 simulator says it; "clear" is the older word.
    else if (verb == "fault" && w.size() == 2 && (w[1] == "none" || w[1] == "clear")) {
        // This branch must stay ahead of the general fault branch, whose wider test matches the
        // same two words and would look "none" up as a fault kind.
        model.faults().clear();
        say("faults cleared");
    } else if (verb == "fault" && w.size() >= 2) {
        Zelvar15Fault fault;
        if (!parseFault(w[1], fault) || (w.size() == 3 && (!toInt(w[2], times) || times < 0))) say("usage: fault KIND [N]");
        else {
            model.faults().inject(fault, times);
            say(std::string("fault ") + faultName(fault) + (times == kFaultAlways ? " until cleared" : " x" + std::to_string(times)));
        }
    } else if ((verb == "result" || verb == "status") && w.size() >= 2 && toInt(w[1], n)) {
        // A forced code typed here applies once by default, whereas --result and --status without
        // a count use kFaultAlways.
        times = 1;
        if (w.size() == 3 && !toInt(w[2], times)) say("usage: " + verb + " CODE [N]");
        else if (verb == "result") model.faults().forceResult(static_cast<std::uint8_t>(n), times);
        else model.faults().forceStatus(static_cast<std::uint8_t>(n), times);
    } else if (verb == "device" && w.size() == 2 && toInt(w[1], n) && n >= 0) {
        model.setDeviceNumber(n);
        say("device " + std::to_string(n));
    } else if (verb == "speed" && w.size() == 2 && toInt(w[1], n) && n >= 0 && n <= 5) {
        model.setSpeedIndex(n);
        // The condition has already held n to 0 ... 5, which keeps this index inside the speed
        // table.
        say("speed " + std::to_string(kZelvar15Speeds[n]) + " baud");
    } else if (verb == "clock" && w.size() >= 3) {
        ShortDateTime t;
        // The split took date and time apart; they are joined by one space to give the form the
        // parser reads.
        if (!parseRegisterClock(w[1] + " " + w[2], t)) say("usage: clock DD.MM.YY HH:MM[:SS]");
        else model.setNow(t);
    } else if (verb == "load-tape" && w.size() == 2) {
        std::string script, error;
        // Uses the console's own tape_, the object that typed statements go through, so a file and
        // typed lines work on one tape state. The counts reported are those of the tape as it
        // stands after loading.
        if (!readFile(w[1], script)) say("cannot read " + w[1]);
        else if (!tape_.loadScript(script, error)) say(w[1] + ": " + error);
        else say("tape loaded: " + std::to_string(tape_.tapeRecords()) + " record(s) on the tape, " +
                 std::to_string(tape_.receiptRecords()) + " in the receipt");
    } else if (verb == "dump" && w.size() >= 3) {
        Zelvar15Space space;
        // ADDR is hexadecimal but COUNT is decimal: "dump tape 100 20" shows 20 bytes from 0100,
        // as rows of 16 and 4. Counts below 1 are refused because a negative one would turn huge
        // as size_t.
        int address = 0, count = 16;
        if (!parseSpace(w[1], space) || !toInt(w[2], address, 16) || (w.size() == 4 && !toInt(w[3], count)) || count < 1)
            say("usage: dump SPACE ADDR [COUNT]");
        else say(dump(model, space, static_cast<std::uint16_t>(address), static_cast<std::size_t>(count)));
    } else if (verb == "state") {
        const ShortDateTime t = model.now();
        char buf[160];
        std::snprintf(buf, sizeof buf, "device %d, %u baud, clock %02d.%02d.%02d %02d:%02d:%02d, shift %s, tape at %04X",
                      model.deviceNumber(), kZelvar15Speeds[model.speedIndex()], t.day, t.month, t.year, t.hour,
                      t.minute, t.second, model.memory().shiftOpen() ? "open" : "closed",
                      model.memory().tapeWritePosition());
        say(buf);
    } else if (verb == "traffic" && (w.size() == 1 || (w.size() == 2 && w[1] == "reset"))) {
        const Zelvar15Traffic& t = model.traffic();
        char buf[200];
        std::snprintf(buf, sizeof buf, "traffic: %zu exchange(s), %zu memory read(s) of %zu data byte(s), %zu byte(s) in, "
                      "%zu byte(s) out", t.exchanges, t.memoryReads, t.readDataBytes, t.bytesIn, t.bytesOut);
        say(buf);
        // Comes after the text is built, so the reply to "traffic reset" still shows the totals
        // being cleared.
        if (w.size() == 2) model.resetTraffic();
    } else if (verb == "readings" && w.size() <= 2) {
        // v is null both when no name was given and when the name is unknown; the word count tells
        // them apart. An unknown name changes nothing, and no name just reports the current
        // readings.
        const Zelvar15Variant* v = w.size() == 2 ? findZelvar15Variant(w[1]) : nullptr;
        if (w.size() == 2 && !v) say("unknown variant " + w[1]);
        else {
            if (v) model.setReadings(v->readings);
            say("readings: " + describeReadings(model.readings()));
        }
    } else {
        // The script gets the untouched line rather than the split words, since quoted texts would
        // not survive the split.
        std::string error;
        if (!tape_.runScriptLine(line, error)) say(error + " (help lists the commands)");
        else say("ok");
    }
    return out;
}

}  // namespace sim
