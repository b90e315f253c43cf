#include "kassin/KassinObject.h"

#include "common/Cp1251.h"
#include "kassin/commands/ErrorTexts.h"

using frame::Answer;
using frame::Value;

namespace kassin {
namespace {

// The settings the host's profile keeps, in the order they are read and
// written, with the value a missing key gives.
struct ProfileSetting {
    const char* key;
    std::int32_t ModuleSettings::*field;
    std::int32_t fallback;
};
constexpr ProfileSetting kProfileSettings[] = {
    {"Enabled:", &ModuleSettings::Enabled, 0},
    {"Port:", &ModuleSettings::Port, 1},
    {"BaudRate:", &ModuleSettings::BaudIndex, 0},
    {"DeviceNumber:", &ModuleSettings::DeviceNumber, 0},
};

const char kEventSource[] = "zelvar15";
const char kBarcodeEvent[] = "BarCod";
const char kPrintEvent[] = "PrintCheck";
const char kPrintRequestText[] = "FF";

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
    if (index == kUnlistedMethod) {
        out.clear();
        return Answer::False;
    }
    return Component::methodName(index, alias, out);
}

// --- properties ---

const frame::PropertyHandlers<KassinObject> KassinObject::kPropertyHandlers[] = {KASSIN_PROPERTIES(ZV_PROPERTY_HANDLERS)};

Answer KassinObject::get(long index, Value& out) {
    out = frame::readProperty(*this, kPropertyHandlers[index], index);
    return Answer::Ok;
}

// Converts to the property's kind and hands the value to the row's write
// handler; a value that does not convert changes nothing. The writability
// table is the host's to consult: a read-only property stores a write too.
Answer KassinObject::set(long index, const frame::Args& value) {
    return frame::writeProperty(*this, kPropertyHandlers[index], kProperties[index].kind, index, value) ? Answer::Ok
                                                                                                      : Answer::False;
}

Value KassinObject::readEnabled(long) const { return Value::ofInteger(settings_.Enabled); }
Value KassinObject::readPort(long) const { return Value::ofInteger(settings_.Port); }
Value KassinObject::readBaudIndex(long) const { return Value::ofInteger(settings_.BaudIndex); }
Value KassinObject::readDeviceNumber(long) const { return Value::ofInteger(settings_.DeviceNumber); }
Value KassinObject::readPortAccess(long) const { return Value::ofInteger(settings_.PortAccess); }
Value KassinObject::readErrorDescription(long) const { return Value::ofText(ErrorDescription(integer(kLastError))); }

void KassinObject::writeEnabled(long, const Value& value) {
    reg_.sales.ForgetReceiptCount();   // another port, speed or register
    ModuleSettings& s = settings_;
    s.Enabled = value.integer;
    if (s.Enabled != 0) {
        if (reg_.link.OpenLink(s.Port, s.BaudIndex) != 0)
            s.PortAccess = 0;
        else
            startPoll();
    } else {
        stopPoll();
        reg_.link.CloseLink();
        s.PortAccess = 0;
    }
}

void KassinObject::writePort(long, const Value& value) {
    reg_.sales.ForgetReceiptCount();   // another port, speed or register
    ModuleSettings& s = settings_;
    s.Port = value.integer;
    if (s.Enabled != 0 && reg_.link.OpenLink(s.Port, s.BaudIndex) != 0) s.PortAccess = 0;
}

void KassinObject::writeBaudIndex(long, const Value& value) {
    reg_.sales.ForgetReceiptCount();   // another port, speed or register
    ModuleSettings& s = settings_;
    s.BaudIndex = value.integer;
    if (s.Enabled != 0 && reg_.link.SwitchBaudRate(s.Port, s.BaudIndex) != 0) s.PortAccess = 0;
}

void KassinObject::writeDeviceNumber(long, const Value& value) {
    reg_.sales.ForgetReceiptCount();   // another port, speed or register
    settings_.DeviceNumber = value.integer;
    reg_.link.SetDeviceAddress(settings_.DeviceNumber);
}

void KassinObject::writePortAccess(long, const Value& value) { settings_.PortAccess = value.integer; }

// --- methods ---

// The gate: switched on, port open, address set. The poll is stopped for
// the whole call because the link's waits dispatch the thread's messages.
// While the port is lost (its device went away) the poll goes on after a
// refused call, so that it opens the port again once the device is back.
Answer KassinObject::callProcedure(long method, frame::Args& params) {
    stopPoll();
    ModuleSettings& s = settings_;
    if (s.Enabled == 0 || s.PortAccess == 0) reg_.sales.ForgetReceiptCount();   // refused, or the port opened again
    if (s.Enabled == 0) {
        setInteger(kLastError, kDeviceNotEnabled);
        logRefusedCall(method);
        return Answer::Ok;
    }
    if (s.PortAccess == 0) {
        if (reg_.link.OpenLink(s.Port, s.BaudIndex) != 0) {
            setInteger(kLastError, kPortUnavailable);
            logRefusedCall(method);
            if (reg_.link.PortLost()) startPoll();
            return Answer::Ok;
        }
        s.PortAccess = 1;
    }
    reg_.link.SetDeviceAddress(s.DeviceNumber);
    const Answer answer = Component::callProcedure(method, params);
    startPoll();
    return answer;
}

void KassinObject::logRefusedCall(long method) {
    const auto name = [&] {
        std::u16string russian, english;
        if (Component::methodName(method, 1, russian) == Answer::Ok &&
            Component::methodName(method, 0, english) == Answer::Ok)
            return text::cp1251ToUtf8(text::toCp1251(russian)) + "/" + text::cp1251ToUtf8(text::toCp1251(english));
        return "method " + std::to_string(method);
    };
    common::ExchangeLog& log = reg_.link.Log();
    log.call([&] { return name() + "()"; });
    log.call([&] { return name() + " -> not run, " + outcomeForLog(); });
}

std::string KassinObject::outcomeForLog() {
    const int code = integer(kLastError);
    // The description is in code page 1251 and the log text is UTF-8, hence the conversion.
    return "error " + std::to_string(code) + ": " + text::cp1251ToUtf8(ErrorDescription(code));
}

bool KassinObject::isSecretProperty(long index) const { return index == kOperatorPassword || index == kPassword; }

// No method takes parameters; these two handle passwords, should they ever take one.
bool KassinObject::isSecretParameter(long method, int) const { return method == kSetMode || method == kGetPassword; }

namespace {

// The steps of a sale, through which the receipt's record count is carried
// from one department to the next (when each is done).
bool SaleStep(long method) {
    return method == kSetPrice || method == kSetPricePLU || method == kSetQuantity || method == kSetTaxSale ||
           method == kSetDepartment;
}

}  // namespace

// Runs the row's handler and stores its code in LastError. A port whose
// device went away during the call is closed: PortAccess 0, and a link
// failure is the port's (41), so that the next call opens it again. Any
// other call than a sale step, and any call that fails, may have changed
// the receipt: the count it carries is dropped.
Answer KassinObject::call(long method, frame::Args&, Value&) {
    int code = (this->*kMethodHandlers[method])();
    if (reg_.link.PortLost()) {
        settings_.PortAccess = 0;
        if (code == kNoLink) code = kPortUnavailable;
    }
    if (code != kOk || !SaleStep(method)) reg_.sales.ForgetReceiptCount();
    setInteger(kLastError, code);
    return Answer::Ok;
}

// --- settings and life cycle ---

bool KassinObject::loadSettings(frame::Profile& profile) {
    for (const ProfileSetting& s : kProfileSettings) settings_.*s.field = readSetting(profile, s.key, s.fallback);
    return true;
}

void KassinObject::saveSettings(frame::Profile& profile) {
    for (const ProfileSetting& s : kProfileSettings) profile.write(s.key, Value::ofInteger(settings_.*s.field));
}

void KassinObject::onInit(const frame::HostServices& host) {
    reg_.sales.ForgetReceiptCount();
    events_ = host.events;
    rememberedMode_ = 0;
    setInteger(kOperatorPassword, -1);
    timer_ = system_.createTimer();
    settings_.PortAccess = 0;
    reg_.link.SetDeviceAddress(settings_.DeviceNumber);
    if (settings_.Enabled == 0) {
        reg_.link.CloseLink();
    } else if (reg_.link.OpenLink(settings_.Port, settings_.BaudIndex) == 0) {
        startPoll();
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
    case 2: return settings_.BaudIndex;
    case 3: return settings_.DeviceNumber;
    default: return 0;
    }
}

void KassinObject::setSetting(int slot, std::int32_t value) {
    reg_.sales.ForgetReceiptCount();
    ModuleSettings& s = settings_;
    switch (slot) {
    case 0:
        s.Enabled = value;
        if (value != 0) {
            startPoll();
            if (reg_.link.SwitchBaudRate(s.Port, s.BaudIndex) != 0) s.PortAccess = 0;
        } else {
            stopPoll();
            s.PortAccess = 0;
            reg_.link.CloseLink();
        }
        break;
    case 1: s.Port = value; s.PortAccess = 0; break;
    case 2: s.BaudIndex = value; s.PortAccess = 0; break;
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

// What the register sent by itself becomes an external event: on one tick
// every message the link kept during the last call, in the order they came,
// then what waits in the port. A refused event is dropped quietly: nothing
// may escape into the host's message loop. A port whose device went away is
// opened again first (Port, BaudRate), each tick until it opens; a poll that
// finds the device gone leaves PortAccess 0.
void KassinObject::onPoll() {
    if (!events_) return;
    try {
        ModuleSettings& s = settings_;
        if (reg_.link.PortLost()) {
            s.PortAccess = 0;
            if (reg_.link.ReopenLink(s.Port, s.BaudIndex) != 0) return;
            s.PortAccess = 1;
        }
        for (std::size_t kept = reg_.link.KeptMessages() + 1; kept > 0; --kept) {
            const std::string message = reg_.link.PollUnsolicited();
            if (reg_.link.PortLost()) s.PortAccess = 0;
            if (message.empty()) continue;   // another device's, or noise
            const bool print = message == kPrintRequestText;
            const char* name = print ? kPrintEvent : kBarcodeEvent;
            const std::string data = print ? std::string() : message;
            const bool posted = events_->post(kEventSource, name, data);
            reg_.link.Log().call([&] {
                return std::string("event ") + kEventSource + " " + name + (data.empty() ? "" : " \"" + data + "\"") +
                       (posted ? " posted" : " refused by the host");
            });
        }
    } catch (...) {
    }
}

}  // namespace kassin
