// DisplayObject: the customer display as the host's scripts see it — the
// properties and procedures of DisletMembers.h over the display command
// protocol, two settings in the host's profile and two accessors for the
// settings page. Each object keeps its own exchange log of the display's
// line ("dislet").
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/ExchangeLog.h"
#include "dislet/DisletMembers.h"
#include "dislet/protocol/DisplayProtocol.h"
#include "frame/Component.h"
#include "platform/System.h"

namespace dislet {

class DisplayObject : public frame::Component {
public:
    enum Property { DISLET_PROPERTIES(ZV_MEMBER_INDEX) kPropertyCount };
    enum Method { DISLET_METHODS(ZV_MEMBER_INDEX) kMethodCount };

    // String keeps the newest text the display sent, up to this many bytes
    // (older text is dropped as new text comes, and after a script's write).
    static constexpr std::size_t kStringLimit = kReceivedTextLimit;

    explicit DisplayObject(platform::System& system);
    ~DisplayObject() override;

    // Every procedure call clears the error first, also for an index outside the table.
    frame::Answer callProcedure(long method, frame::Args& params) override;

    bool loadSettings(frame::Profile& profile) override;
    void saveSettings(frame::Profile& profile) override;
    void onInit(const frame::HostServices& host) override;

    // Settings page accessors: slot 0 the port number, slot 1 the code table.
    int32_t getSetting(int slot) override;
    void setSetting(int slot, int32_t value) override;

    common::ExchangeLog* exchangeLog() override { return &log_; }

    // State for tests and the settings page.
    const DisplayStatus& status() const { return status_; }
    int32_t numPort() const { return numPort_; }
    int32_t posCursor() const { return posCursor_; }
    void* ownerWindow() const { return ownerWindow_; }

protected:
    // "error N" or "error N: <text>", from CodeError and ErrorDescription.
    std::string outcomeForLog() override;

    frame::Answer get(long index, frame::Value& out) override;
    frame::Answer set(long index, const frame::Args& value) override;
    frame::Answer call(long method, frame::Args& params, frame::Value& result) override;

private:
    // The handlers that the rows of DisletMembers.h name. A parameter that
    // does not convert makes a method do nothing.
    ZV_PROPERTY_HANDLER_TABLE(DisplayObject)
    DISLET_PROPERTIES(ZV_PROPERTY_HANDLER_DECLARATIONS)
    using Run = frame::Answer (DisplayObject::*)(const frame::Args& params);
    static const Run kMethodHandlers[kMethodCount];
#define DISLET_METHOD_HANDLER(name, russian, parameters, kind, handler) frame::Answer handler(const frame::Args& params);
    DISLET_METHODS(DISLET_METHOD_HANDLER)
#undef DISLET_METHOD_HANDLER

    void applyCodeTable(int32_t n);
    // COMn for 2..9, else COM1; a port that is open keeps its COM port, the
    // next Connect opens this one.
    void pointPortAt(int32_t n);
    void keepNewestText();
    void advanceCursor(size_t k);

    platform::System& system_;
    common::ExchangeLog log_;   // before the protocol, which logs into it
    DisplayStatus status_;
    std::unique_ptr<DisplayProtocol> protocol_;  // made anew by InitComponent
    int comPort_ = 1;   // where the next Connect opens the port
    int32_t numPort_ = 0;
    int32_t baudRate_ = 0;
    int32_t codeTable_ = 0;
    int32_t posCursor_ = 0;
    int32_t enabled_ = 0;
    void* ownerWindow_ = nullptr;
    bool initialised_ = false;
};

}  // namespace dislet
