// What one library tells the shared COM server about itself: its classes,
// registry texts, host services, and how to make its objects. Each library
// fills it by field name.
#pragma once

#include <memory>

#include <windows.h>
#include <ocidl.h>

#include "frame/Component.h"

namespace frame::com {

struct ServerDefinition {
    const wchar_t* className = nullptr;      // the ProgID is "AddIn." followed by it
    const wchar_t* description = nullptr;    // registry text of the class and its ProgID
    CLSID clsid = {};
    CLSID pageClsid = {};
    const wchar_t* pageClassName = nullptr;  // registered as "<name> property page"
    bool hasTypeLibrary = false;             // embedded as TYPELIB resource 1
    GUID libid = {};

    const wchar_t* extensionName = nullptr;  // GetExtensionName
    const wchar_t* versionText = nullptr;    // GetComponentInfo element 0
    const wchar_t* profileName = nullptr;    // OpenProfile

    // Host services kept besides IErrorLog, IAsyncEvent and IPropertyProfile.
    bool keepsConnection = false;
    bool keepsStatusLine = false;
    bool keepsWindowSupport = false;  // also takes the main window from GetMainWindow

    std::unique_ptr<Component> (*createComponent)() = nullptr;
    // The settings page object, with one reference for the caller.
    IPropertyPage* (*createPage)() = nullptr;
};

// Supplied by each library.
const ServerDefinition& serverDefinition();

}  // namespace frame::com
