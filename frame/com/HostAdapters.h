// The host's profile and event services in the portable form components use.
// Each adapter holds the object's one reference to its service.
#pragma once

#include "frame/Component.h"
#include "frame/com/AddInLib.h"
#include "frame/com/ComPtr.h"

namespace frame::com {

class ProfileAdapter : public Profile {
public:
    explicit ProfileAdapter(ComPtr<addin::IPropertyProfile> profile) : profile_(std::move(profile)) {}
    addin::IPropertyProfile* service() const { return profile_.get(); }
    bool read(const std::string& key, Value& value) override;
    bool write(const std::string& key, const Value& value) override;

private:
    ComPtr<addin::IPropertyProfile> profile_;
};

class EventSinkAdapter : public EventSink {
public:
    explicit EventSinkAdapter(ComPtr<addin::IAsyncEvent> events) : events_(std::move(events)) {}
    bool post(const std::string& source, const std::string& name, const std::string& data) override;

private:
    ComPtr<addin::IAsyncEvent> events_;
};

}  // namespace frame::com
