// The host-facing behaviour of one component in portable form. The COM layer
// turns every host call into one call here; the defaults give the rules that
// the three components share, and a component overrides what differs.
#pragma once

#include <cstdint>
#include <string>

#include "common/ExchangeLog.h"
#include "frame/Args.h"
#include "frame/MemberTable.h"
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
    // The table must outlive the component (a constant of the component's file).
    explicit Component(const MemberTable& members);
    virtual ~Component() = default;

    const MemberTable& members() const { return members_; }

    // Name tables, "English,Russian" by index: those of the member table,
    // until the COM layer attaches those of the library's string resources
    // (which the build writes from the same rows).
    void attachNames(NameTable properties, NameTable methods) {
        propertyNames_ = std::move(properties);
        methodNames_ = std::move(methods);
    }
    const NameTable& propertyNames() const { return propertyNames_; }
    const NameTable& methodNames() const { return methodNames_; }

    // Names: the table's rule, S_FALSE with an empty name outside it.
    virtual Answer propertyName(long index, long alias, std::u16string& out) const;
    virtual Answer methodName(long index, long alias, std::u16string& out) const;

    // The host's calls; the COM layer has checked nothing but the pointers.
    // The defaults answer from the member table: an index outside it answers
    // False and leaves the out value alone, except that hasReturnValue answers
    // Ok with false. getProperty and setProperty run get and set for an
    // index inside the table; callProcedure runs call for a method without a
    // return value and callFunction for one with it, and a call of the wrong
    // kind answers False without running anything.
    Answer isPropertyReadable(long index, bool& readable) const;
    Answer isPropertyWritable(long index, bool& writable) const;
    Answer getProperty(long index, Value& out);
    Answer setProperty(long index, const Args& value);  // the value is parameter 0

    Answer parameterCount(long method, long& count) const;
    Answer hasReturnValue(long method, bool& has) const;
    virtual Answer callProcedure(long method, Args& params);
    virtual Answer callFunction(long method, Args& params, Value& result);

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

    // The driver's exchange log, where the host's calls and property writes
    // are logged between the line exchanges they cause; null for none.
    virtual common::ExchangeLog* exchangeLog() { return nullptr; }

protected:
    // The error state after a call, for the log line of its outcome
    // ("error 31: ..."), in UTF-8.
    virtual std::string outcomeForLog() { return {}; }
    // Values the log must not show (a password): logged as "***".
    virtual bool isSecretProperty(long) const { return false; }
    virtual bool isSecretParameter(long /*method*/, int /*parameter*/) const { return false; }

    // The component's own work, for an index inside the table.
    virtual Answer get(long index, Value& out) = 0;
    virtual Answer set(long index, const Args& value) = 0;
    // `result` is what a function answers; a procedure's is dropped.
    virtual Answer call(long method, Args& params, Value& result) = 0;

private:
    Answer loggedCall(long method, Args& params, Value& result);
    std::string memberName(const NameTable& names, long index) const;

    const MemberTable& members_;
    NameTable propertyNames_;
    NameTable methodNames_;
};

}  // namespace frame
