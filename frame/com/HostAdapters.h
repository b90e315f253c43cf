// The host's profile and event services in the portable form components use.
#pragma once

#include "frame/Component.h"
#include "frame/com/AddInLib.h"

namespace frame::com {

class ProfileAdapter : public Profile {
public:
    explicit ProfileAdapter(addin::IPropertyProfile* profile) : profile_(profile) {}
    bool read(const std::string& key, Value& value) override;
    bool write(const std::string& key, const Value& value) override;

private:
    addin::IPropertyProfile* profile_;  // borrowed from the object that holds it
};

class EventSinkAdapter : public EventSink {
public:
    explicit EventSinkAdapter(addin::IAsyncEvent* events) : events_(events) {}
    bool post(const std::string& source, const std::string& name, const std::string& data) override;

private:
    addin::IAsyncEvent* events_;  // borrowed
};

}  // namespace frame::com
