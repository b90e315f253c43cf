// KassinObject: register "ЗЕЛВАР-15" as the host's scripts see it — the
// properties and the procedures without parameters of KassinMembers.h (set
// properties, call a method, read properties), the settings in the host's
// profile and four accessors for the settings page, and a 200 ms poll that
// passes scanned barcodes and print requests to the host as external events.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "frame/Component.h"
#include "kassin/KassinMembers.h"
#include "kassin/KassinModule.h"
#include "platform/System.h"

namespace kassin {

inline constexpr std::uint32_t kPollIntervalMs = 200;

class KassinObject : public frame::Component {
public:
    // The module's register and settings are shared by all objects of the process.
    KassinObject(platform::System& system, KassinModule& module);
    ~KassinObject() override;

    frame::Answer methodName(long index, long alias, std::u16string& out) const override;

    // The gate (switched on, port open, address set) runs before the index is checked.
    frame::Answer callProcedure(long method, frame::Args& params) override;

    bool loadSettings(frame::Profile& profile) override;
    void saveSettings(frame::Profile& profile) override;
    void onInit(const frame::HostServices& host) override;
    void onShutdown() override;

    // Settings page: slot 0 the enabled flag, 1 the port, 2 the baud index, 3 the device number.
    std::int32_t getSetting(int slot) override;
    void setSetting(int slot, std::int32_t value) override;

    // The link's log (one per process, as the link).
    common::ExchangeLog* exchangeLog() override { return &reg_.link.Log(); }

    // For tests.
    bool pollRunning() const { return timer_ && timer_->isRunning(); }
    int rememberedMode() const { return rememberedMode_; }

protected:
    // "error N: <text>" of LastError, in UTF-8.
    std::string outcomeForLog() override;
    // The operator's password and a stored password read back.
    bool isSecretProperty(long index) const override;
    bool isSecretParameter(long method, int parameter) const override;

    frame::Answer get(long index, frame::Value& out) override;
    frame::Answer set(long index, const frame::Args& value) override;
    frame::Answer call(long method, frame::Args& params, frame::Value& result) override;

private:
    // The handlers that the rows of KassinMembers.h name.
    ZV_PROPERTY_HANDLER_TABLE(KassinObject)
    frame::Value readStored(long index) const { return values_[static_cast<std::size_t>(index)]; }
    void writeStored(long index, const frame::Value& value) { values_[static_cast<std::size_t>(index)] = value; }
    frame::Value readEnabled(long) const;
    frame::Value readPort(long) const;
    frame::Value readBaudIndex(long) const;
    frame::Value readDeviceNumber(long) const;
    frame::Value readPortAccess(long) const;
    frame::Value readErrorDescription(long) const;
    void writeEnabled(long, const frame::Value& value);
    void writePort(long, const frame::Value& value);
    void writeBaudIndex(long, const frame::Value& value);
    void writeDeviceNumber(long, const frame::Value& value);
    void writePortAccess(long, const frame::Value& value);
    using Run = int (KassinObject::*)();   // answers the code for LastError
    static const Run kMethodHandlers[kMethodCount];
#define KASSIN_METHOD_HANDLER(name, russian, parameters, kind, handler) int handler();
    KASSIN_METHODS(KASSIN_METHOD_HANDLER)   // in KassinMethods.cpp
#undef KASSIN_METHOD_HANDLER
    // Runs a register read of three integers (the clock's time or date) on the
    // three properties as they are and stores what it answers in them.
    using ReadThree = int (*)(RegisterLink&, int&, int&, int&);
    int readIntegers(ReadThree read, long first, long second, long third);

    // A call the gate refused (switched off, port unavailable) never reaches
    // the frame's logging: its lines are written here.
    void logRefusedCall(long method);
    void onPoll();
    void startPoll();
    void stopPoll();

    std::int32_t integer(long index) const { return values_[static_cast<std::size_t>(index)].integer; }
    double real(long index) const { return values_[static_cast<std::size_t>(index)].real; }
    const std::string& text(long index) const { return values_[static_cast<std::size_t>(index)].text; }
    void setInteger(long index, std::int32_t v) { values_[static_cast<std::size_t>(index)].integer = v; }
    void setReal(long index, double v) { values_[static_cast<std::size_t>(index)].real = v; }
    void setText(long index, std::string v) { values_[static_cast<std::size_t>(index)].text = std::move(v); }

    platform::System& system_;
    KassinModule& module_;
    ModuleSettings& settings_;
    Zelvar15Register& reg_;
    // The object's own properties (the settings live in the module).
    std::array<frame::Value, kPropertyCount> values_;
    int rememberedMode_ = 0;
    std::unique_ptr<platform::PeriodicTimer> timer_;
    frame::EventSink* events_ = nullptr;
};

}  // namespace kassin
