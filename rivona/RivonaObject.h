// RivonaObject: the ЗЕЛВАР-12 register as the host's scripts see it — the
// properties and methods of RivonaMembers.h. Receipts come from three dBase
// tables in PathDBF; a print method loads them into the shared receipt image,
// shows the wait dialog and waits while the cashier requests the receipt on
// the register. Each object keeps its own error code and text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frame/Component.h"
#include "rivona/RivonaMembers.h"
#include "rivona/RivonaProcess.h"
#include "rivona/zelvar12/Zelvar12Errors.h"

namespace rivona {

class RivonaObject : public frame::Component {
public:
    enum Property { RIVONA_PROPERTIES(ZV_MEMBER_INDEX) kPropertyCount };
    enum Method { RIVONA_METHODS(ZV_MEMBER_INDEX) kMethodCount };

    // Codes of the object's own failures (the device's are its Outcomes).
    enum Code {
        kBadFeedLines = 4,
        kBodyOpen = 100,
        kCancelled = 101,
        kBadCash = 102,
        kBadDiscount = 103,
        kHeaderOpen = 104,
        kFooterOpen = 105,
        kNoDiscountMode = 106,
        kBodyRead = 107,     // a body row lacks a field or holds a value of the wrong kind
        kHeaderRead = 108,
        kFooterRead = 109,
    };
    static std::string CodeText(int code);   // 1251

    // Blocking waits inside WaitForRegister end after this much time without
    // a message (the poll timer's 400 ms keeps them much shorter).
    static constexpr std::uint32_t kWaitSliceMs = 1000;
    // The wait dialog says "Нет связи с ККМ" once the register's polls have
    // failed for this long without a break, and stops saying it when one is
    // answered.
    static constexpr std::uint64_t kNoLinkAfterMs = 3000;

    explicit RivonaObject(RivonaProcess& process);

    void onInit(const frame::HostServices& host) override;
    // The device's exchange log: the frame logs each call and property write there.
    common::ExchangeLog* exchangeLog() override { return &process_.Device.Log(); }

    // The receipt steps; false after recording the failure. The reader is
    // closed afterwards in every case.
    bool LoadBody(std::optional<int> mode);
    bool LoadHeader();
    bool LoadFooter();
    // Fails at once with the link's code 2 when the port is not open: no
    // dialog, no wait.
    bool WaitForRegister();

    int LastError() const { return lastError_; }
    const std::string& LastErrorText() const { return lastErrorText_; }
    const std::string& PathDBF() const { return pathDBF_; }
    int32_t LinesCount() const { return linesCount_; }

protected:
    // After a method: "error N: <text>" when it recorded a failure, "error 0"
    // when it did not (the code GetFrErr keeps may be an older call's);
    // nothing after a property write or GetFrErr/GetFrErrMsg.
    std::string outcomeForLog() override;
    frame::Answer get(long index, frame::Value& out) override;
    frame::Answer set(long index, const frame::Args& value) override;
    frame::Answer call(long method, frame::Args& params, frame::Value& result) override;

private:
    // The handlers that the rows of RivonaMembers.h name.
    ZV_PROPERTY_HANDLER_TABLE(RivonaObject)
    RIVONA_PROPERTIES(ZV_PROPERTY_HANDLER_DECLARATIONS)
    using Run = frame::Value (RivonaObject::*)(frame::Args& params);   // a procedure's value is dropped
    static const Run kMethodHandlers[kMethodCount];
#define RIVONA_METHOD_HANDLER(name, russian, parameters, kind, handler) frame::Value handler(frame::Args& params);
    RIVONA_METHODS(RIVONA_METHOD_HANDLER)
#undef RIVONA_METHOD_HANDLER

    enum class Lines { Header, Footer };
    bool LoadLines(Lines which);
    void RefreshSettings();
    // The one place a failure is stored for GetFrErr/GetFrErrMsg: an own
    // code with its text, or a device outcome with the device's text.
    void SetLastError(Code code);
    void SetLastError(Outcome outcome);
    void SetLastError(int code, const std::string& text);
    // A device step's answer for the host: 1, or 0 after recording its failure.
    frame::Value Reply(Outcome outcome);

    RivonaProcess& process_;
    int32_t isEnabled_ = 0;
    int32_t portNumber_ = 0;
    std::string pathDBF_;
    int32_t linesCount_ = 0;
    int32_t discount_ = 0;
    int32_t credit_ = 0;
    int32_t kkmNumber_ = 0;
    int32_t lastError_ = 0;
    std::string lastErrorText_;
    // For the log: what the last call was, and whether it recorded a failure.
    enum class LastCall { Other, Method, ErrorQuery };
    LastCall lastCall_ = LastCall::Other;
    bool recorded_ = false;
};

}  // namespace rivona
