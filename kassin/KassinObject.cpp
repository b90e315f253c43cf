/*
 * Answers the host's property, method and settings calls for the register. The settings and the
 * link belong to the module and are shared by the objects built on it, while the remaining
 * properties are kept per object in values_. Setting a property can open, switch or close the link
 * at once; a method call first passes a gate that opens the port when needed, and its outcome is
 * left in kLastError. Between calls a timer polls the link and turns what the register sent by
 * itself into host events.
 */
#include "kassin/KassinObject.h"

#include <iterator>

#include "common/Cp1251.h"
#include "kassin/commands/ErrorTexts.h"

using frame::Answer;
using frame::Value;

namespace kassin {
namespace {

// The colon is part of the key. Loading and saving share these texts, so changing one makes values
// already saved under it unreachable.
const char kProfileEnabled[] = "Enabled:";
const char kProfilePort[] = "Port:";
const char kProfileBaudRate[] = "BaudRate:";
const char kProfileDeviceNumber[] = "DeviceNumber:";

const char kEventSource[] = "zelvar15";
const char kBarcodeEvent[] = "BarCod";
const char kPrintEvent[] = "PrintCheck";
const char kPrintRequestText[] = "FF";

using Kind = Value::Kind;
constexpr frame::PropertyInfo I = {Kind::Integer, true, true};
constexpr frame::PropertyInfo R = {Kind::Real, true, true};
constexpr frame::PropertyInfo T = {Kind::Text, true, true};
constexpr frame::PropertyInfo Iro = {Kind::Integer, true, false};   // read-only
constexpr frame::PropertyInfo Rro = {Kind::Real, true, false};
constexpr frame::PropertyInfo Tro = {Kind::Text, true, false};

// A property's position here is its index, so the order must match the property constants. The
// assertion below checks only the count; two swapped entries would compile and make set convert to
// the wrong kind.
constexpr frame::PropertyInfo kProperties[] = {
    I, I, I, I, I,              // Enabled, Port, BaudRate, DeviceNumber, OperatorPassword
    I, I, T, R, I,              // Return, Credit, Name, Price, Department
    Iro, T, R, I, Rro,          // LastError, BarCode, Quantity, TaxNumber, Tax
    Tro, R, T, I, I,            // ErrorDescription, Cash, Caption, CaptionPurpose, CaptionSign
    I, I, I, I, I,              // Day, Month, Year, Hour, Minute
    I, I, I, Iro, I,            // Second, PLUNumber, PLUSign, Password, PasswordPurpose
    Iro, Tro, Tro, Iro, Iro,    // TaxSign, Version, FMVersion, Fiscal, BasePLU
    I, Iro, Iro, Tro, Iro,      // SaleNumber, PortAccess, MaxDidit, SerialNumber, Session
    Iro, Iro, Tro, Rro,         // ControlTypeNumber, CheckNumber, DateTimeString, Sum
};
static_assert(std::size(kProperties) == kPropertyCount);

// No method takes parameters or returns a value.
constexpr frame::MethodInfo P = {0, false};
constexpr frame::MethodInfo kMethods[] = {
    P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P,
};
static_assert(std::size(kMethods) == kMethodCount);

constexpr frame::MemberTable kMembers(kProperties, kMethods);

// The value of one setting, or its default when the host cannot read it.
std::int32_t readSetting(frame::Profile& profile, const char* key, std::int32_t fallback) {
    // The fallback is used when the read fails and also when the host answers with a value that is
    // not an integer.
    Value v = Value::ofInteger(fallback);
    return profile.read(key, v) && v.kind == Value::Kind::Integer ? v.integer : fallback;
}

}  // namespace

// settings_ and reg_ refer into the module, so the module must outlive this object, and a setting
// changed through one object is seen by others on the same module.
KassinObject::KassinObject(platform::System& system, KassinModule& module)
    : Component(kMembers), system_(system), module_(module), settings_(module.settings), reg_(module.reg) {
    // Each slot gets its kind up front, so a property read before it was ever stored already
    // reports the type that the table declares.
    for (long i = 0; i < kPropertyCount; ++i) values_[static_cast<std::size_t>(i)].kind = kProperties[i].kind;
    setInteger(kOperatorPassword, -1);
}

KassinObject::~KassinObject() = default;

// --- names ---

Answer KassinObject::methodName(long index, long alias, std::u16string& out) const {
    // Only the name is withheld. logRefusedCall asks the base class directly and so does not meet
    // this case.
    if (index == kHiddenMethodName) {
        out.clear();
        return Answer::False;
    }
    return Component::methodName(index, alias, out);
}

// --- properties ---

Answer KassinObject::get(long index, Value& out) {
    switch (index) {
    case kEnabled: out = Value::ofInteger(settings_.Enabled); return Answer::Ok;
    case kPort: out = Value::ofInteger(settings_.Port); return Answer::Ok;
    case kBaudRate: out = Value::ofInteger(settings_.BaudRate); return Answer::Ok;
    case kDeviceNumber: out = Value::ofInteger(settings_.DeviceNumber); return Answer::Ok;
    case kPortAccess: out = Value::ofInteger(settings_.PortAccess); return Answer::Ok;
    // Computed from kLastError at each read, so it cannot disagree with the code.
    case kErrorDescription: out = Value::ofText(ErrorDescription(integer(kLastError))); return Answer::Ok;
    default: break;
    }
    // The index is used unchecked here and in set, so callers must pass one from 0 to
    // kPropertyCount - 1.
    out = values_[static_cast<std::size_t>(index)];
    return Answer::Ok;
}

// Converts to the property's kind and stores; a value that does not convert
// changes nothing. The writability table is the host's to consult.
Answer KassinObject::set(long index, const frame::Args& value) {
    // The conversion goes into a local value first, so a failed one returns before any setting or
    // the link is touched.
    Value v;
    v.kind = kProperties[index].kind;
    bool converted = false;
    switch (v.kind) {
    case Value::Kind::Integer: converted = value.toInteger(0, v.integer); break;
    case Value::Kind::Real: converted = value.toReal(0, v.real); break;
    case Value::Kind::Text: converted = value.toText(0, v.text); break;
    case Value::Kind::Empty: return Answer::False;
    }
    if (!converted) return Answer::False;

    ModuleSettings& s = settings_;
    RegisterLink& link = reg_.link;
    switch (index) {
    case kEnabled:
        s.Enabled = v.integer;
        if (s.Enabled != 0) {
            // Opens with the stored port and speed, so a host that sets those first has them used
            // here. On failure Enabled stays on and PortAccess is 0, which makes callProcedure try
            // the port again. Success leaves PortAccess as it was.
            if (link.OpenLink(s.Port, s.BaudRate) != 0)
                s.PortAccess = 0;
            else
                startPoll();
        } else {
            // The poll is stopped before the link is closed, so that no tick reads from a closed
            // port.
            stopPoll();
            link.CloseLink();
            s.PortAccess = 0;
        }
        break;
    case kPort:
        s.Port = v.integer;
        // While switched off the port is only stored. A failed open still answers Ok to the host,
        // and PortAccess 0 leaves the retry to the next method call.
        if (s.Enabled != 0 && link.OpenLink(s.Port, s.BaudRate) != 0) s.PortAccess = 0;
        break;
    case kBaudRate:
        s.BaudRate = v.integer;
        if (s.Enabled != 0 && link.SwitchBaudRate(s.Port, s.BaudRate) != 0) s.PortAccess = 0;
        break;
    case kDeviceNumber:
        s.DeviceNumber = v.integer;
        link.SetDeviceAddress(s.DeviceNumber);
        break;
    case kPortAccess:
        s.PortAccess = v.integer;
        break;
    default:
        values_[static_cast<std::size_t>(index)] = std::move(v);
        break;
    }
    return Answer::Ok;
}

// --- methods ---

// The gate: switched on, port open, address set. The poll is stopped for
// the whole call because the link's waits dispatch the thread's messages.
Answer KassinObject::callProcedure(long method, frame::Args& params) {
    // Both refusals below return without startPoll, so the poll stays off until a later call or
    // setting starts it. They also answer Ok: the host learns of a refusal only from kLastError.
    stopPoll();
    ModuleSettings& s = settings_;
    if (s.Enabled == 0) {
        setInteger(kLastError, kDeviceNotEnabled);
        logRefusedCall(method);
        return Answer::Ok;
    }
    // Zero here also follows a port or speed change made through setSetting, so this is where such
    // a change reaches the link.
    if (s.PortAccess == 0) {
        if (reg_.link.OpenLink(s.Port, s.BaudRate) != 0) {
            setInteger(kLastError, kPortUnavailable);
            logRefusedCall(method);
            return Answer::Ok;
        }
        s.PortAccess = 1;
    }
    // The link is shared and setSetting only stores a new number, so the address is set again
    // before every method that runs.
    reg_.link.SetDeviceAddress(s.DeviceNumber);
    const Answer answer = Component::callProcedure(method, params);
    startPoll();
    return answer;
}

void KassinObject::logRefusedCall(long method) {
    common::ExchangeLog& log = reg_.link.Log();
    // Leaves early so that names are not looked up and converted when nothing would be written.
    if (!log.on()) return;
    // The fallback when either name is missing: method 5 is then logged as "method 5()". Otherwise
    // the entry shows the Russian name, a slash and the English one.
    std::string name = "method " + std::to_string(method);
    std::u16string russian, english;
    if (Component::methodName(method, 1, russian) == Answer::Ok &&
        Component::methodName(method, 0, english) == Answer::Ok)
        name = text::cp1251ToUtf8(text::toCp1251(russian)) + "/" + text::cp1251ToUtf8(text::toCp1251(english));
    log.call(name + "()");
    log.call(name + " -> not run, " + outcomeForLog());
}

std::string KassinObject::outcomeForLog() {
    const int code = integer(kLastError);
    // The description is in code page 1251 and the log text is UTF-8, hence the conversion.
    return "error " + std::to_string(code) + ": " + text::cp1251ToUtf8(ErrorDescription(code));
}

bool KassinObject::isSecretProperty(long index) const { return index == kOperatorPassword || index == kPassword; }

// No method takes parameters; these two handle passwords, should they ever take one.
bool KassinObject::isSecretParameter(long method, int) const { return method == kSetMode || method == kGetPassword; }

// Arguments and result are unused because kMethods declares none. The answer is Ok even when the
// operation failed; the failure is in kLastError.
Answer KassinObject::call(long method, frame::Args&, Value&) {
    run(method);
    return Answer::Ok;
}

// --- settings and life cycle ---

bool KassinObject::loadSettings(frame::Profile& profile) {
    // Only fills the settings; the link is not touched until onInit, which acts on the values
    // found here. Missing entries fall back to switched off, port 1, speed index 0 and device 0.
    settings_.Enabled = readSetting(profile, kProfileEnabled, 0);
    settings_.Port = readSetting(profile, kProfilePort, 1);
    settings_.BaudRate = readSetting(profile, kProfileBaudRate, 0);
    settings_.DeviceNumber = readSetting(profile, kProfileDeviceNumber, 0);
    return true;
}

void KassinObject::saveSettings(frame::Profile& profile) {
    profile.write(kProfileEnabled, Value::ofInteger(settings_.Enabled));
    profile.write(kProfilePort, Value::ofInteger(settings_.Port));
    profile.write(kProfileBaudRate, Value::ofInteger(settings_.BaudRate));
    profile.write(kProfileDeviceNumber, Value::ofInteger(settings_.DeviceNumber));
}

void KassinObject::onInit(const frame::HostServices& host) {
    events_ = host.events;
    rememberedMode_ = 0;
    setInteger(kOperatorPassword, -1);
    // The timer has to exist before startPoll below, which does nothing without one.
    timer_ = system_.createTimer();
    settings_.PortAccess = 0;
    reg_.link.SetDeviceAddress(settings_.DeviceNumber);
    if (settings_.Enabled == 0) {
        reg_.link.CloseLink();
    } else if (reg_.link.OpenLink(settings_.Port, settings_.BaudRate) == 0) {
        startPoll();
        // Set only after a successful open. If the port was busy, PortAccess stays 0 and the first
        // method call tries again.
        settings_.PortAccess = 1;
    }
}

// The host's services are gone; the port stays open.
void KassinObject::onShutdown() {
    events_ = nullptr;
    // From here on startPoll and stopPoll do nothing, so later property or settings calls cannot
    // bring the poll back.
    timer_.reset();
}

std::int32_t KassinObject::getSetting(int slot) {
    switch (slot) {
    case 0: stopPoll(); return settings_.Enabled;   // the page is open: no poll meanwhile
    case 1: return settings_.Port;
    case 2: return settings_.BaudRate;
    case 3: return settings_.DeviceNumber;
    default: return 0;
    }
}

void KassinObject::setSetting(int slot, std::int32_t value) {
    ModuleSettings& s = settings_;
    switch (slot) {
    case 0:
        s.Enabled = value;
        if (value != 0) {
            startPoll();
            // Uses the port and speed stored by slots 1 and 2, so those must be written before
            // slot 0 to take effect here.
            if (reg_.link.SwitchBaudRate(s.Port, s.BaudRate) != 0) s.PortAccess = 0;
        } else {
            stopPoll();
            s.PortAccess = 0;
            reg_.link.CloseLink();
        }
        break;
    // The new port is only stored. Clearing PortAccess makes the next method call open the link
    // again with it; slot 2 does the same for the speed.
    case 1: s.Port = value; s.PortAccess = 0; break;
    case 2: s.BaudRate = value; s.PortAccess = 0; break;
    case 3: s.DeviceNumber = value; break;   // the address follows at the next method call
    default: break;
    }
}

// --- the poll ---

void KassinObject::startPoll() {
    if (timer_) timer_->start(kPollIntervalMs, [this] { onPoll(); });
}

void KassinObject::stopPoll() {
    if (timer_) timer_->stop();
}

// What the register sent by itself becomes an external event. A refused
// event is dropped quietly: nothing may escape into the host's message loop.
void KassinObject::onPoll() {
    if (!events_) return;
    try {
        const std::string message = reg_.link.PollUnsolicited();
        if (message.empty()) return;
        // The text "FF" becomes a PrintCheck event with empty data. Another non-empty message
        // becomes a BarCod event with the message itself as data, so "4600" arrives as BarCod with
        // "4600".
        const bool print = message == kPrintRequestText;
        const char* name = print ? kPrintEvent : kBarcodeEvent;
        const std::string data = print ? std::string() : message;
        // The result matters only to the log: a refused message is not kept or posted again.
        const bool posted = events_->post(kEventSource, name, data);
        common::ExchangeLog& log = reg_.link.Log();
        if (log.on())
            log.call(std::string("event ") + kEventSource + " " + name + (data.empty() ? "" : " \"" + data + "\"") +
                     (posted ? " posted" : " refused by the host"));
    } catch (...) {
    }
}

}  // namespace kassin
