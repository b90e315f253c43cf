#include "rivona/RivonaObject.h"

#include <cmath>
#include <iterator>

#include "common/Cp1251.h"
#include "rivona/zelvar12/ReceiptImage.h"
#include "rivona/zelvar12/Zelvar12Errors.h"

using frame::Answer;
using frame::Value;

namespace rivona {
namespace {

using Kind = Value::Kind;
constexpr frame::PropertyInfo kInteger = {Kind::Integer, true, true};

// Every property is readable and writable.
constexpr frame::PropertyInfo kProperties[] = {
    kInteger,                    // IsEnabled
    kInteger,                    // NomerPort
    {Kind::Text, true, true},    // PathDBF
    kInteger,                    // LinesCount
    kInteger,                    // Discount
    kInteger,                    // Credit
    kInteger,                    // KkmNumber
};
static_assert(std::size(kProperties) == RivonaObject::kPropertyCount);

constexpr frame::MethodInfo kProcedure = {0, false};
constexpr frame::MethodInfo kFunction = {0, true};
constexpr frame::MethodInfo kMethods[] = {
    kProcedure,    // Enable
    kProcedure,    // Disable
    kFunction,     // TakePort
    kProcedure,    // FreePort
    {1, true},     // PrnCheck(cash)
    kFunction,     // PrnVozv
    kFunction,     // PrnP
    kFunction,     // LockKKM
    kFunction,     // UnlockKKM
    {1, true},     // FeedPaper(lines)
    kFunction,     // GetFrErr
    kFunction,     // GetFrErrMsg
    kFunction,     // GetKkmNumber
};
static_assert(std::size(kMethods) == RivonaObject::kMethodCount);

constexpr frame::MemberTable kMembers(kProperties, kMethods);

// Follows the device's failed polls during one wait and shows the dialog's
// "Нет связи с ККМ" line after RivonaObject::kNoLinkAfterMs of them.
class LinkWatch {
public:
    LinkWatch(const Zelvar12Device& device, platform::Clock& clock, WaitDialog* dialog)
        : device_(device), clock_(clock), dialog_(dialog) {}

    void update() {
        if (device_.FailedPolls() == 0) {
            failing_ = false;
            show(false);
            return;
        }
        const std::uint64_t now = clock_.now();
        if (!failing_) {
            failing_ = true;
            failingSince_ = now;
        }
        show(now - failingSince_ >= RivonaObject::kNoLinkAfterMs);
    }
    void end() { show(false); }

private:
    void show(bool on) {
        if (on == shown_) return;
        shown_ = on;
        if (dialog_) dialog_->ShowNoLink(on);
    }

    const Zelvar12Device& device_;
    platform::Clock& clock_;
    WaitDialog* dialog_;
    bool failing_ = false;
    std::uint64_t failingSince_ = 0;   // the first failed poll seen of this run of them
    bool shown_ = false;
};

}  // namespace

std::string RivonaObject::CodeText(int code) {
    const char* t = "";
    switch (code) {
    case kBadFeedLines: t = "Недопустимое число строк прогона."; break;
    case kBodyOpen: t = "Ошибка открытия файла тела чека (Check.dbf)"; break;
    case kCancelled: t = "Вывод чека отменен"; break;
    case kBadCash: t = "Неверное значение внесенных наличных"; break;
    case kBadDiscount: t = "Не верное значение скидки. Значение должно лежать в диапазоне 0..99"; break;
    case kHeaderOpen: t = "Ошибка открытия файла заголовка чека (CheckZG.dbf)"; break;
    case kFooterOpen: t = "Ошибка открытия файла конца чека (CheckKN.dbf)"; break;
    case kNoDiscountMode: t = "На кассе не включен параметр \"Разрешение скидки\""; break;
    case kBodyRead: t = "Ошибка чтения файла тела чека (Check.dbf)"; break;
    case kHeaderRead: t = "Ошибка чтения файла заголовка чека (CheckZG.dbf)"; break;
    case kFooterRead: t = "Ошибка чтения файла конца чека (CheckKN.dbf)"; break;
    default: break;
    }
    return text::utf8ToCp1251(t);
}

RivonaObject::RivonaObject(RivonaProcess& process) : Component(kMembers), process_(process) {}

// The four settings come from the file as a property read takes them, so
// the first print already uses the saved name-lines mode and folder.
void RivonaObject::onInit(const frame::HostServices&) {
    discount_ = 0;
    credit_ = 0;
    RefreshSettings();
}

void RivonaObject::Record(int code) { Record(code, CodeText(code)); }

void RivonaObject::Record(int code, const std::string& text) {
    errorText_ = text;
    errorCode_ = code;
    recorded_ = true;
}

std::string RivonaObject::outcomeForLog() {
    if (lastCall_ != LastCall::Method) return {};
    if (!recorded_) return "error 0";
    // One log line: the texts' own line breaks become blanks.
    std::string text = text::cp1251ToUtf8(errorText_);
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " ");
    return "error " + std::to_string(errorCode_) + ": " + text;
}

void RivonaObject::RecordDevice() { Record(process_.Device.LastError(), process_.Device.LastErrorText()); }

// --- properties ---

void RivonaObject::RefreshSettings() {
    RivonaSettings& s = process_.Settings;
    isEnabled_ = s.IsEnabled();
    portNumber_ = PortFromText(s.PortNumber());
    pathDBF_ = s.PathToDBF();
    linesCount_ = s.LinesCount();
}

Answer RivonaObject::get(long index, Value& out) {
    RefreshSettings();
    switch (index) {
    case kIsEnabled: out = Value::ofInteger(isEnabled_); break;
    case kNomerPort: out = Value::ofInteger(portNumber_); break;
    case kPathDBF: out = Value::ofText(pathDBF_); break;
    case kLinesCount: out = Value::ofInteger(linesCount_); break;
    case kDiscount: out = Value::ofInteger(discount_); break;
    case kCredit: out = Value::ofInteger(credit_); break;
    case kKkmNumber: out = Value::ofInteger(kkmNumber_); break;
    default: break;
    }
    return Answer::Ok;
}

// A value that does not convert leaves the property and the file as they were.
Answer RivonaObject::set(long index, const frame::Args& value) {
    lastCall_ = LastCall::Other;
    RivonaSettings& s = process_.Settings;
    if (index == kPathDBF) {
        std::string path;
        if (!value.toText(0, path)) return Answer::Ok;
        pathDBF_ = path;
        s.SetPathToDBF(path);
        return Answer::Ok;
    }
    int32_t n = 0;
    if (!value.toInteger(0, n)) return Answer::Ok;
    switch (index) {
    case kIsEnabled:
        isEnabled_ = n;
        s.SetIsEnabled(n);
        break;
    case kNomerPort:
        portNumber_ = n;
        s.SetPortNumber("COM" + std::to_string(n));
        break;
    case kLinesCount:
        linesCount_ = n;
        s.SetLinesCount(n);
        break;
    case kDiscount: discount_ = n; break;
    case kCredit: credit_ = n; break;
    case kKkmNumber: kkmNumber_ = n; break;
    default: break;
    }
    return Answer::Ok;
}

// --- methods ---

// Enable, Disable and FreePort are procedures, the others functions that
// answer 1 or 0 (GetFrErr and GetFrErrMsg: the code and the text).
Answer RivonaObject::call(long method, frame::Args& params, Value& result) {
    Zelvar12Device& device = process_.Device;
    lastCall_ = method == kGetFrErr || method == kGetFrErrMsg ? LastCall::ErrorQuery : LastCall::Method;
    recorded_ = false;
    bool ok = false;
    switch (method) {
    case kEnable:
    case kDisable:
        isEnabled_ = method == kEnable ? 1 : 0;
        process_.Settings.SetIsEnabled(isEnabled_);
        return Answer::Ok;
    case kFreePort: device.Close(); return Answer::Ok;
    case kTakePort: ok = TakePort(); break;
    case kPrnCheck: ok = PrnCheck(params); break;
    case kPrnVozv: ok = PrnVozv(); break;
    case kPrnP: ok = PrnP(); break;
    case kLockKKM:
        ok = device.LockKeyboard();
        if (!ok) RecordDevice();
        break;
    case kUnlockKKM:
        ok = device.UnlockKeyboard();
        if (!ok) RecordDevice();
        break;
    case kFeedPaper: ok = FeedPaper(params); break;
    case kGetFrErr: result = Value::ofInteger(errorCode_); return Answer::Ok;
    case kGetFrErrMsg: result = Value::ofText(errorText_); return Answer::Ok;
    case kGetKkmNumber: ok = GetKkmNumber(); break;
    default: return Answer::False;
    }
    result = Value::ofFlag(ok);
    return Answer::Ok;
}

bool RivonaObject::TakePort() {
    Zelvar12Device& device = process_.Device;
    device.Close();
    portNumber_ = PortFromText(process_.Settings.PortNumber());
    device.SetPortNumber(portNumber_);
    if (device.Open()) return true;
    RecordDevice();
    return false;
}

bool RivonaObject::PrnCheck(frame::Args& params) {
    if (discount_ < 0 || discount_ > 99) {
        Record(kBadDiscount);
        return false;
    }
    if (discount_ != 0 && !process_.Device.DiscountMode()) {
        Record(kNoDiscountMode);
        return false;
    }
    pathDBF_ = process_.Settings.PathToDBF();
    if (!LoadBody(linesCount_) || !LoadHeader() || !LoadFooter()) return false;
    double cash = 0;
    if (!params.toReal(0, cash)) {
        Record(kBadCash);
        return false;
    }
    // A cash amount the register cannot take (negative, above its limit, not
    // a number) refuses the receipt with the image's code 13.
    ReceiptImage& image = process_.Device.Receipt();
    if (std::isnan(cash)) {
        process_.Device.SetLastError(kErrCash);
        RecordDevice();
        return false;
    }
    if (!image.SetCash(cash)) {
        RecordDevice();
        return false;
    }
    image.SetDiscount(-static_cast<long long>(discount_));  // negated without overflow
    image.NonCash = credit_ != 0;
    image.SetReturn(false);
    return WaitForRegister();
}

bool RivonaObject::PrnVozv() {
    pathDBF_ = process_.Settings.PathToDBF();
    if (!LoadBody(std::nullopt) || !LoadHeader() || !LoadFooter()) return false;
    process_.Device.Receipt().SetReturn(true);
    return WaitForRegister();
}

bool RivonaObject::PrnP() {
    if (!LoadHeader() || !LoadFooter()) return false;
    process_.Device.Receipt().ClearPurchases();
    return WaitForRegister();
}

bool RivonaObject::FeedPaper(frame::Args& params) {
    int32_t lines = 0;
    if (!params.toInteger(0, lines)) {
        Record(kBadFeedLines);
        return false;
    }
    if (process_.Device.FeedPaper(lines)) return true;
    RecordDevice();
    return false;
}

bool RivonaObject::GetKkmNumber() {
    int number = 0;
    if (!process_.Device.ReadRegisterNumber(number)) {
        RecordDevice();
        return false;
    }
    kkmNumber_ = number;
    return true;
}

// Processes every pending message while the device waits; when none is
// pending it blocks until the next one (the poll timer's tick, the dialog's
// input) instead of spinning. A closed port could never see the cashier's
// request, so the wait does not begin. Отмена counts only until the
// transfer begins: from then on the register's own outcome is the answer
// (the dialog no longer offers it, and a cancel that comes anyway is
// logged and ignored).
bool RivonaObject::WaitForRegister() {
    Zelvar12Device& device = process_.Device;
    if (!device.IsOpen()) {
        device.SetLastError(kErrInterface);
        RecordDevice();
        return false;
    }
    platform::MessagePump& pump = process_.System.pump();
    process_.Cancel = false;
    if (process_.WaitForm) process_.WaitForm->Show();
    LinkWatch link(device, process_.System.clock(), process_.WaitForm);
    bool transferBegun = false;
    device.SetTransferGate([this, &transferBegun] {
        if (process_.Cancel) return false;
        transferBegun = true;
        if (process_.WaitForm) process_.WaitForm->ShowPrinting();
        return true;
    });
    device.StartWaiting();
    while (!process_.Cancel && device.IsWaiting()) {
        pump.processPending();
        link.update();
        if (process_.Cancel || !device.IsWaiting()) break;
        pump.waitForMessage(kWaitSliceMs);
    }
    link.end();
    if (process_.WaitForm && process_.WaitForm->Visible()) process_.WaitForm->Close();
    pump.processPending();
    device.StopWaiting();
    device.SetTransferGate(nullptr);
    const bool cancelled = process_.Cancel && !transferBegun;
    common::ExchangeLog& log = device.Log();
    if (process_.Cancel && transferBegun && log.on())
        log.note("Отмена after the transfer had begun: ignored, the register's outcome stands");
    const bool failed = device.LastError() != 0;
    if (failed) RecordDevice();
    if (cancelled) Record(kCancelled);
    return !failed && !cancelled;
}

}  // namespace rivona
