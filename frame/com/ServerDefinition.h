// What one library tells the shared COM server about itself: its classes,
// registry texts, host services, and how to make its objects.
#pragma once

#include <memory>

#include <windows.h>
#include <ocidl.h>

#include "frame/Component.h"

namespace frame::com {

// String resource numbers of the name tables: property i is kPropertyNameBase + i,
// method i is kMethodNameBase + i, each "English,Russian".
constexpr UINT kPropertyNameBase = 1000;
constexpr UINT kMethodNameBase = 3000;

struct ServerDefinition {
    const wchar_t* className;      // the ProgID is "AddIn." followed by it
    const wchar_t* description;    // registry text of the class and its ProgID
    CLSID clsid;
    CLSID pageClsid;
    const wchar_t* pageClassName;  // registered as "<name> property page"
    bool hasTypeLibrary;           // embedded as TYPELIB resource 1
    GUID libid;

    const wchar_t* extensionName;  // GetExtensionName
    const wchar_t* versionText;    // GetComponentInfo element 0
    const wchar_t* profileName;    // OpenProfile
    int propertyCount;
    int methodCount;

    // Host services kept besides IErrorLog, IAsyncEvent and IPropertyProfile.
    bool keepsConnection;
    bool keepsStatusLine;
    bool keepsWindowSupport;  // also takes the main window from GetMainWindow

    std::unique_ptr<Component> (*createComponent)();
    // The settings page object, with one reference for the caller.
    IPropertyPage* (*createPage)();
    // Process-wide resources made when the library loads and freed when it unloads.
    void (*onLibraryLoad)();
    void (*onLibraryUnload)();
};

// Supplied by each library.
const ServerDefinition& serverDefinition();

}  // namespace frame::com
