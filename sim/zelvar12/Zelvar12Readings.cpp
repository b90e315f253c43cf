/*
 * Turns the register's behaviour switches into names and back, and keeps the fixed table of named
 * variants. The parsers compare the text with what the name functions return, so each spelling is
 * written once and both directions agree. The table is built on first use from the small helper
 * that fills in a set of readings, and the lookup by name searches it in order.
 */
#include "sim/zelvar12/Zelvar12Readings.h"

namespace sim {
namespace {

constexpr std::uint32_t kSlowKeyMs = 300;       // a key run that ends well after the driver's next read
constexpr std::uint32_t kSlowPrintLineMs = 100; // about a second and a half for a receipt

// The defaults match those of Zelvar12Readings, so a table entry spells out only what differs from
// the reference, up to the last argument it needs.
Zelvar12Readings with(RepeatedRun r, RunByteClear c = RunByteClear::AfterKeys, DataPhase d = DataPhase::GivesUp,
                      bool answers = true) {
    Zelvar12Readings x;
    x.repeatedRun = r;
    x.runByteClear = c;
    x.dataPhase = d;
    x.answersWhileRunning = answers;
    return x;
}

}  // namespace

const char* repeatedRunName(RepeatedRun r) {
    switch (r) {
    case RepeatedRun::RunsAgain: return "runs-again";
    case RepeatedRun::Ignored: return "ignored";
    case RepeatedRun::PrintsAgain: return "prints-again";
    }
    return "?";
}

const char* runByteClearName(RunByteClear c) { return c == RunByteClear::AtOnce ? "at-once" : "after-keys"; }

const char* dataPhaseName(DataPhase d) { return d == DataPhase::WaitsForData ? "waits" : "gives-up"; }

// Matches the exact spelling only. On failure r keeps its old value, so a caller may pass a
// setting that already holds a default. A new enumerator must be added to this list too, or its
// name will not parse.
bool parseRepeatedRun(const std::string& text, RepeatedRun& r) {
    for (RepeatedRun k : {RepeatedRun::RunsAgain, RepeatedRun::Ignored, RepeatedRun::PrintsAgain})
        if (text == repeatedRunName(k)) {
            r = k;
            return true;
        }
    return false;
}

bool parseRunByteClear(const std::string& text, RunByteClear& c) {
    for (RunByteClear k : {RunByteClear::AfterKeys, RunByteClear::AtOnce})
        if (text == runByteClearName(k)) {
            c = k;
            return true;
        }
    return false;
}

bool parseDataPhase(const std::string& text, DataPhase& d) {
    for (DataPhase k : {DataPhase::GivesUp, DataPhase::WaitsForData})
        if (text == dataPhaseName(k)) {
            d = k;
            return true;
        }
    return false;
}

// The order is fixed: repeated run, run byte, data phase, answers. The default readings give the
// text shown in the header.
std::string Zelvar12Readings::describe() const {
    return std::string(repeatedRunName(repeatedRun)) + ", " + runByteClearName(runByteClear) + ", " +
           dataPhaseName(dataPhase) + ", " + (answersWhileRunning ? "answers-while-running" : "silent-while-running");
}

const std::vector<Zelvar12Variant>& zelvar12Variants() {
    using R = RepeatedRun;
    using C = RunByteClear;
    using D = DataPhase;
    // The reference must stay first. Entries without times take 10 ms a key and no print time; the
    // silent ones write out the 10 only because the line time comes after it in the struct.
    static const std::vector<Zelvar12Variant> variants = {
        {"reference", {}},
        {"runs-once", with(R::Ignored)},
        {"prints-again", with(R::PrintsAgain)},
        {"clears-at-once", with(R::RunsAgain, C::AtOnce), kSlowKeyMs},
        {"clears-at-once+runs-once", with(R::Ignored, C::AtOnce), kSlowKeyMs},
        {"clears-at-once+prints-again", with(R::PrintsAgain, C::AtOnce), kSlowKeyMs},
        {"waits-for-data", with(R::RunsAgain, C::AfterKeys, D::WaitsForData)},
        {"waits-for-data+prints-again", with(R::PrintsAgain, C::AfterKeys, D::WaitsForData)},
        {"silent-while-running", with(R::RunsAgain, C::AfterKeys, D::GivesUp, false), 10, kSlowPrintLineMs},
        {"silent-while-running+prints-again", with(R::PrintsAgain, C::AfterKeys, D::GivesUp, false), 10,
         kSlowPrintLineMs},
        {"all-open+prints-again", with(R::PrintsAgain, C::AtOnce, D::WaitsForData, false), kSlowKeyMs,
         kSlowPrintLineMs},
    };
    return variants;
}

// The pointer stays valid until the program ends, because the table is static and never changes.
const Zelvar12Variant* findZelvar12Variant(const std::string& name) {
    for (const Zelvar12Variant& v : zelvar12Variants())
        if (name == v.name) return &v;
    return nullptr;
}

}  // namespace sim
