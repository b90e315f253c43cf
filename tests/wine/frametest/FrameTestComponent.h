// A component that exists only to exercise the frame under Wine: a few
// properties of each value type, functions and procedures, a profile key, one
// settings accessor and a settings page.
#pragma once

#include "frame/Component.h"

namespace frametest {

enum Property { kNumber, kText, kReal, kReadOnly, kTwinA, kTwinB, kLastConversion, kPropertyCount };
enum Method { kSum, kHalf, kEcho, kReset, kStore, kCountCalls, kMethodCount };

class FrameTestComponent : public frame::Component {
public:
    FrameTestComponent();

    // Both count every call, also one the member table refuses.
    frame::Answer callProcedure(long method, frame::Args& params) override;
    frame::Answer callFunction(long method, frame::Args& params, frame::Value& result) override;

    bool loadSettings(frame::Profile& profile) override;
    void saveSettings(frame::Profile& profile) override;
    void onInit(const frame::HostServices& host) override;

    int32_t getSetting(int slot) override;
    void setSetting(int slot, int32_t value) override;

protected:
    frame::Answer get(long index, frame::Value& out) override;
    frame::Answer set(long index, const frame::Args& value) override;
    frame::Answer call(long method, frame::Args& params, frame::Value& result) override;

private:
    void noteConversion(bool ok) { lastConversion_ = ok ? "ok" : "failed"; }

    int32_t number_ = 0;
    std::string text_;
    double real_ = 0.0;
    int32_t calls_ = 0;
    bool sawMainWindow_ = false;
    std::string lastConversion_;
};

}  // namespace frametest
