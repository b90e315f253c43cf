// The host-facing behaviour of one component in portable form. The COM layer
// turns every host call into one call here; the defaults give the rules that
// the three components share, and a component overrides what differs.
#pragma once

#include <cstdint>
#include <string>

#include "frame/Args.h"
#include "frame/NameTable.h"
#include "frame/Value.h"

namespace frame {

// S_OK or S_FALSE at the host boundary.
enum class Answer { Ok, False };

// The host's profile, opened under the component's profile name.
class Profile {
public:
    // Reads `key` into `value`, which holds the default on entry and keeps its
    // kind: false when the host reports a failure or the stored value does not
    // convert to that kind.
    virtual bool read(const std::string& key, Value& value) = 0;
    virtual bool write(const std::string& key, const Value& value) = 0;

protected:
    ~Profile() = default;
};

// The host's external-event queue. Texts in code page 1251.
class EventSink {
public:
    virtual bool post(const std::string& source, const std::string& name, const std::string& data) = 0;

protected:
    ~EventSink() = default;
};

// What the host offered in InitComponent; pointers are null for what it did not.
struct HostServices {
    Profile* profile = nullptr;
    EventSink* events = nullptr;
    void* mainWindow = nullptr;  // the host's main window (HWND) for components that own windows
};

class Component {
public:
    virtual ~Component() = default;

    // Name tables, loaded by the COM layer from the library's string resources.
    void attachNames(NameTable properties, NameTable methods) {
        propertyNames_ = std::move(properties);
        methodNames_ = std::move(methods);
    }
    const NameTable& propertyNames() const { return propertyNames_; }
    const NameTable& methodNames() const { return methodNames_; }

    // Names: the table's rule, S_FALSE with an empty name outside it.
    virtual Answer propertyName(long index, long alias, std::u16string& out) const;
    virtual Answer methodName(long index, long alias, std::u16string& out) const;

    // Properties. The COM layer has checked nothing but the pointers.
    virtual Answer isPropertyReadable(long index, bool& readable) const = 0;
    virtual Answer isPropertyWritable(long index, bool& writable) const = 0;
    virtual Answer getProperty(long index, Value& out) = 0;
    virtual Answer setProperty(long index, const Args& value) = 0;  // the value is parameter 0

    // Methods.
    virtual Answer parameterCount(long method, long& count) const = 0;
    virtual Answer hasReturnValue(long method, bool& has) const = 0;
    virtual Answer callProcedure(long method, Args& params) = 0;
    virtual Answer callFunction(long method, Args& params, Value& result) = 0;

    // Settings in the host's profile; loadSettings runs only when the host
    // offers a profile, and its failure fails InitComponent.
    virtual bool loadSettings(Profile&) { return true; }
    virtual void saveSettings(Profile&) {}

    // Component steps at the end of InitComponent and of ShutdownComponent.
    virtual void onInit(const HostServices&) {}
    virtual void onShutdown() {}

    // Accessor pairs of the settings page, by slot (0..3).
    virtual int32_t getSetting(int) { return 0; }
    virtual void setSetting(int, int32_t) {}

private:
    NameTable propertyNames_;
    NameTable methodNames_;
};

}  // namespace frame
