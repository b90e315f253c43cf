// What the script runner holds between commands: the component's
// interfaces, and the settings page it drives itself.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "frame/com/AddInLib.h"
#include "tools/host/lib/PageSite.h"

namespace host {

struct ComponentSession {
    IUnknown* object = nullptr;  // from CoCreateInstance / CreateInstance
    addin::ILanguageExtension* lang = nullptr;
    addin::IComponentInit* init = nullptr;
    ISpecifyPropertyPages* pages = nullptr;
    HMODULE module = nullptr;  // create-dll: the component's DLL, kept loaded
    bool held() const { return object || lang || init || pages; }
};

struct PageSession {
    IPropertyPage* page = nullptr;
    PageSite* site = nullptr;
    HWND frame = nullptr;  // the visible top-level window the page lives in
    bool open() const { return page || site || frame; }
};

}  // namespace host
