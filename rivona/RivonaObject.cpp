#include "rivona/RivonaObject.h"

#include <cmath>

#include "common/Cp1251.h"
#include "platform/SettingsStore.h"
#include "rivona/zelvar12/ReceiptImage.h"
#include "rivona/zelvar12/Zelvar12Errors.h"

using frame::Answer;
using frame::Value;

namespace rivona {
namespace {

// Follows the device's failed polls during one wait and shows the dialog's
// "Нет связи с ККМ" line after RivonaObject::kNoLinkAfterMs of them.
class LinkWatch {
public:
    LinkWatch(const Zelvar12Device& device, platform::Clock& clock, WaitDialog* dialog)
        : device_(device), clock_(clock), dialog_(dialog) {}

    void update() {
        // A count of 0 ends the run of failures: the line is hidden, and the next failure starts
        // the time from the beginning.
        if (device_.FailedPolls() == 0) {
            failing_ = false;
            show(false);
            return;
        }
        const std::uint64_t now = clock_.now();
        // A separate flag marks the start of a run, because any clock value, 0 included, may be a
        // real start time.
        if (!failing_) {
            failing_ = true;
            failingSince_ = now;
        }
        show(now - failingSince_ >= RivonaObject::kNoLinkAfterMs);
    }
    void end() { show(false); }

private:
    void show(bool on) {
        // Passes on changes only, since update runs on every turn of the wait loop.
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

// The literals are UTF-8 and the result is 1251, the encoding errorText_ is kept in. A code not
// listed gives an empty text.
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
    // Discount and credit are not among the saved settings, so they start at 0 and live only in
    // memory.
    discount_ = 0;
    credit_ = 0;
    RefreshSettings();
}

void RivonaObject::SetLastError(Code code) { SetLastError(code, CodeText(code)); }

void RivonaObject::SetLastError(Outcome outcome) { SetLastError(outcome.Code(), rivona::ErrorText(outcome.Code())); }

Value RivonaObject::Reply(Outcome outcome) {
    if (!outcome) SetLastError(outcome);
    return Value::ofFlag(bool(outcome));
}

void RivonaObject::SetLastError(int code, const std::string& text) {
    lastErrorText_ = text;
    lastError_ = code;
    recorded_ = true;
}

std::string RivonaObject::outcomeForLog() {
    if (lastCall_ != LastCall::Method) return {};
    if (!recorded_) return "error 0";
    // One log line: the texts' own line breaks become blanks.
    std::string text = text::cp1251ToUtf8(lastErrorText_);
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " ");
    return "error " + std::to_string(lastError_) + ": " + text;
}

// --- properties ---

void RivonaObject::RefreshSettings() {
    RivonaSettings& s = process_.Settings;
    isEnabled_ = s.IsEnabled();
    // The setting is a port name, written by set as "COM3" for 3, while the property is the
    // number.
    portNumber_ = PortFromText(s.PortNumber());
    pathDBF_ = s.PathToDBF();
    linesCount_ = s.LinesCount();
}

const frame::PropertyHandlers<RivonaObject> RivonaObject::kPropertyHandlers[] = {RIVONA_PROPERTIES(ZV_PROPERTY_HANDLERS)};

Answer RivonaObject::get(long index, Value& out) {
    RefreshSettings();
    out = frame::readProperty(*this, kPropertyHandlers[index], index);
    return Answer::Ok;
}

// A value that does not convert leaves the property and the file as they were.
Answer RivonaObject::set(long index, const frame::Args& value) {
    lastCall_ = LastCall::Other;
    frame::writeProperty(*this, kPropertyHandlers[index], kProperties[index].kind, index, value);
    return Answer::Ok;
}

Value RivonaObject::readIsEnabled(long) const { return Value::ofInteger(isEnabled_); }
Value RivonaObject::readNomerPort(long) const { return Value::ofInteger(portNumber_); }
Value RivonaObject::readPathDBF(long) const { return Value::ofText(pathDBF_); }
Value RivonaObject::readLinesCount(long) const { return Value::ofInteger(linesCount_); }
Value RivonaObject::readDiscount(long) const { return Value::ofInteger(discount_); }
Value RivonaObject::readCredit(long) const { return Value::ofInteger(credit_); }
Value RivonaObject::readKkmNumber(long) const { return Value::ofInteger(kkmNumber_); }

// The first four are settings: a write goes into the file too.
void RivonaObject::writeIsEnabled(long, const Value& v) {
    isEnabled_ = v.integer;
    process_.Settings.SetIsEnabled(isEnabled_);
}

void RivonaObject::writeNomerPort(long, const Value& v) {
    portNumber_ = v.integer;
    process_.Settings.SetPortNumber("COM" + std::to_string(portNumber_));
}

// A folder with a line break or another control character cannot be kept in
// the settings file (nor be a folder): it is refused as a value that does
// not convert, leaving the property and the file as they were.
void RivonaObject::writePathDBF(long, const Value& v) {
    if (!platform::SettingsStore::isStorableText(v.text)) {
        process_.Device.Log().note("PathDBF refused: a control character in it, the folder stays as it was");
        return;
    }
    pathDBF_ = v.text;
    process_.Settings.SetPathToDBF(pathDBF_);
}

void RivonaObject::writeLinesCount(long, const Value& v) {
    linesCount_ = v.integer;
    process_.Settings.SetLinesCount(linesCount_);
}

void RivonaObject::writeDiscount(long, const Value& v) { discount_ = v.integer; }
void RivonaObject::writeCredit(long, const Value& v) { credit_ = v.integer; }
void RivonaObject::writeKkmNumber(long, const Value& v) { kkmNumber_ = v.integer; }

// --- methods ---

#define RIVONA_METHOD_HANDLER(name, russian, parameters, kind, handler) &RivonaObject::handler,
const RivonaObject::Run RivonaObject::kMethodHandlers[] = {RIVONA_METHODS(RIVONA_METHOD_HANDLER)};
#undef RIVONA_METHOD_HANDLER

// Runs the row's handler. Enable, Disable and FreePort are procedures, the
// others functions that answer 1 or 0 (GetFrErr and GetFrErrMsg: the code
// and the text).
Answer RivonaObject::call(long method, frame::Args& params, Value& result) {
    lastCall_ = method == kGetFrErr || method == kGetFrErrMsg ? LastCall::ErrorQuery : LastCall::Method;
    recorded_ = false;
    result = (this->*kMethodHandlers[method])(params);
    return Answer::Ok;
}

Value RivonaObject::enable(frame::Args&) {
    isEnabled_ = 1;
    process_.Settings.SetIsEnabled(isEnabled_);
    return {};
}

Value RivonaObject::disable(frame::Args&) {
    isEnabled_ = 0;
    process_.Settings.SetIsEnabled(isEnabled_);
    return {};
}

Value RivonaObject::freePort(frame::Args&) {
    process_.Device.Close();
    return {};
}

Value RivonaObject::takePort(frame::Args&) {
    Zelvar12Device& device = process_.Device;
    device.Close();
    portNumber_ = PortFromText(process_.Settings.PortNumber());
    device.SetPortNumber(portNumber_);
    const Outcome opened = device.Open();
    // A keyboard an earlier process left locked is given back at once; when
    // that fails the port is taken all the same, and the next wait's first
    // poll tries again.
    if (opened) device.ReleaseStaleLock();
    return Reply(opened);
}

Value RivonaObject::prnCheck(frame::Args& params) {
    if (discount_ < 0 || discount_ > 99) {
        SetLastError(kBadDiscount);
        return Value::ofFlag(false);
    }
    if (discount_ != 0 && !process_.Device.DiscountMode()) {
        SetLastError(kNoDiscountMode);
        return Value::ofFlag(false);
    }
    pathDBF_ = process_.Settings.PathToDBF();
    if (!LoadBody(linesCount_) || !LoadHeader() || !LoadFooter()) return Value::ofFlag(false);
    double cash = 0;
    if (!params.toReal(0, cash)) {
        SetLastError(kBadCash);
        return Value::ofFlag(false);
    }
    // A cash amount the register cannot take (negative, above its limit, not
    // a number) refuses the receipt with the image's code 13.
    ReceiptImage& image = process_.Device.Receipt();
    if (std::isnan(cash)) return Reply(kErrCash);
    if (const Outcome taken = image.SetCash(cash); !taken) return Reply(taken);
    image.SetDiscount(-static_cast<long long>(discount_));  // negated without overflow
    image.NonCash = credit_ != 0;
    image.SetReturn(false);
    return Value::ofFlag(WaitForRegister());
}

Value RivonaObject::prnVozv(frame::Args&) {
    pathDBF_ = process_.Settings.PathToDBF();
    if (!LoadBody(std::nullopt) || !LoadHeader() || !LoadFooter()) return Value::ofFlag(false);
    process_.Device.Receipt().SetReturn(true);
    return Value::ofFlag(WaitForRegister());
}

Value RivonaObject::prnP(frame::Args&) {
    if (!LoadHeader() || !LoadFooter()) return Value::ofFlag(false);
    process_.Device.Receipt().ClearPurchases();
    return Value::ofFlag(WaitForRegister());
}

Value RivonaObject::lockKKM(frame::Args&) { return Reply(process_.Device.LockKeyboard()); }

Value RivonaObject::unlockKKM(frame::Args&) { return Reply(process_.Device.UnlockKeyboard()); }

Value RivonaObject::feedPaper(frame::Args& params) {
    int32_t lines = 0;
    if (!params.toInteger(0, lines)) {
        SetLastError(kBadFeedLines);
        return Value::ofFlag(false);
    }
    return Reply(process_.Device.FeedPaper(lines));
}

Value RivonaObject::getFrErr(frame::Args&) { return Value::ofInteger(lastError_); }
Value RivonaObject::getFrErrMsg(frame::Args&) { return Value::ofText(lastErrorText_); }

Value RivonaObject::getKkmNumber(frame::Args&) {
    int number = 0;
    const Outcome read = process_.Device.ReadRegisterNumber(number);
    if (read) kkmNumber_ = number;
    return Reply(read);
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
    if (!device.ReopenIfLost()) {   // a port whose device went away is opened again first
        SetLastError(kErrInterface);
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
    if (process_.Cancel && transferBegun)
        device.Log().note("Отмена after the transfer had begun: ignored, the register's outcome stands");
    if (cancelled) {
        SetLastError(kCancelled);
        return false;
    }
    // The wait ends with a transfer unless it was cancelled (or stopped by a
    // call made meanwhile): without one nothing was printed.
    const Outcome outcome = device.TransferOutcome().value_or(kErrInterface);
    if (!outcome) SetLastError(outcome);
    return bool(outcome);
}

}  // namespace rivona
