// One driver as the host holds it: created by ProgID and initialised with the
// host stand-in's connection, then asked for its members, values and pages.
// Every call is made on the UI thread, as the host makes them.
#pragma once

#include <string>
#include <vector>

#include <windows.h>
#include <ocidl.h>

#include "frame/com/AddInLib.h"
#include "tools/host/lib/HostConnection.h"
#include "tools/host/lib/Variant.h"
#include "tools/zvtest/DriverCatalog.h"

namespace zvtest {

struct PropertyRow {
    long index = 0;
    std::wstring russian, english;
    bool readable = false, writable = false;
    HRESULT read = E_FAIL;  // GetPropertyValue's answer (readable ones only)
    host::Variant value;
};

struct MethodRow {
    long index = 0;
    std::wstring russian, english;
    long parameters = 0;
    bool returnsValue = false;
};

struct CallOutcome {
    HRESULT result = E_FAIL;
    bool function = false;  // a value came back in `value`
    host::Variant value;
};

struct LastError {
    bool known = false;  // the driver's members answered
    long code = 0;
    std::wstring text;
};

class DriverSession {
public:
    explicit DriverSession(const host::HostOptions& options);
    ~DriverSession();  // disconnects
    DriverSession(const DriverSession&) = delete;
    DriverSession& operator=(const DriverSession&) = delete;

    // CoCreateInstance by ProgID, then InitComponent with the connection.
    // False with the step that failed (in Russian) and its HRESULT.
    bool connect(const DriverInfo& driver, std::wstring& failure);
    // ShutdownComponent, then every reference released, ILanguageExtension last.
    void disconnect();
    bool connected() const { return lang_ != nullptr; }
    const DriverInfo* driver() const { return driver_; }

    std::vector<PropertyRow> properties();
    std::vector<MethodRow> methods();
    HRESULT setProperty(long index, const host::Variant& value);
    CallOutcome call(const MethodRow& method, const std::vector<host::Variant>& arguments);
    // A method by its English or Russian name; -1 when the driver has none.
    long findMethod(const std::wstring& name);
    LastError lastError();

    bool hasSettingsPage() const { return pages_ != nullptr; }
    // The system property frame over the driver's pages, modal to owner.
    HRESULT openSettings(HWND owner);

    // External events posted since the last call.
    std::vector<host::EventRecord> takeEvents();
    host::HostConnection& connection() { return *connection_; }

private:
    std::wstring memberName(long index, bool property, long alias);
    HRESULT callWithoutArguments(long index, host::Variant& result);

    host::HostConnection* connection_;
    const DriverInfo* driver_ = nullptr;
    IUnknown* object_ = nullptr;
    addin::IComponentInit* init_ = nullptr;
    addin::ILanguageExtension* lang_ = nullptr;
    ISpecifyPropertyPages* pages_ = nullptr;
    size_t eventsSeen_ = 0;
};

}  // namespace zvtest
