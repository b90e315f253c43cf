// Shared by the host stand-in's Wine tests: OLE and the probe component are
// set up once for the whole program (HostTestEnvironment.cpp).
#pragma once

#include <string>
#include <vector>

#include <windows.h>
#include <ole2.h>

#include "frame/com/AddInLib.h"
#include "tools/host/lib/Bstr.h"
#include "tools/host/lib/HostConnection.h"
#include "tools/host/lib/Variant.h"

namespace hosttest {

// The folder of this test program, with a trailing backslash.
std::wstring programFolder();
std::wstring probeDllPath();
// A Unix path turned into the Windows path Wine gives it (unchanged off Wine).
std::wstring windowsPath(const char* unixPath);
// A fresh file name in the temporary folder (the file does not exist).
std::wstring temporaryFile(const wchar_t* stem);
std::string readFileBytes(const std::wstring& path);
void writeFileBytes(const std::wstring& path, const std::string& bytes);

// Creates a connection and drops the creator's reference at the end.
class ConnectionHolder {
public:
    explicit ConnectionHolder(const host::HostOptions& options = host::HostOptions())
        : connection_(host::HostConnection::create(options)) {}
    ~ConnectionHolder() { connection_->dispatch()->Release(); }
    ConnectionHolder(const ConnectionHolder&) = delete;
    ConnectionHolder& operator=(const ConnectionHolder&) = delete;
    host::HostConnection* operator->() { return connection_; }
    host::HostConnection& get() { return *connection_; }

private:
    host::HostConnection* connection_;
};

// A service interface asked from the connection; released at the end.
template <class T>
class ServicePtr {
public:
    ServicePtr(host::HostConnection& c, const IID& iid) { hr = c.dispatch()->QueryInterface(iid, reinterpret_cast<void**>(&p)); }
    ~ServicePtr() {
        if (p) p->Release();
    }
    ServicePtr(const ServicePtr&) = delete;
    ServicePtr& operator=(const ServicePtr&) = delete;
    T* operator->() { return p; }
    T* p = nullptr;
    HRESULT hr = E_FAIL;
};

using Bstr = host::Bstr;

}  // namespace hosttest
