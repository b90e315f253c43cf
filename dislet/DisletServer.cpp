// What dislet.dll registers and how it makes its objects.
#include "dislet/DisplayObject.h"
#include "dislet/SettingsPage.h"
#include "frame/com/LibraryObject.h"
#include "frame/com/ServerDefinition.h"
#include "platform/win32/Win32System.h"

namespace frame::com {
namespace {

// The component keeps a reference to this system, which must therefore outlive it.
std::unique_ptr<Component> makeComponent() { return std::make_unique<dislet::DisplayObject>(librarySystem()); }
// Returns an owning raw pointer, unlike makeComponent; the caller has to take charge of the page.
IPropertyPage* makePage() { return new dislet::DisplaySettingsPage(); }

// The initialisers must follow the order of the structure's fields. Registrations refer to the
// class by its identifiers, so changing one cuts off hosts registered with the old value.
const ServerDefinition kDefinition = {
    .className = L"AddInDisplay",
    .description = L"V7 AddIn 2.0",
    .clsid = {0x563D8100, 0xF13D, 0x11D8, {0xA8, 0x3E, 0x00, 0x80, 0x48, 0xB5, 0x71, 0x6A}},
    .pageClsid = {0x6A50A2A0, 0xF140, 0x11D8, {0xA8, 0x3E, 0x00, 0x80, 0x48, 0xB5, 0x71, 0x6A}},
    .pageClassName = L"TAddInPropPage",
    .hasTypeLibrary = true,
    .libid = {0x54E4E418, 0xEC39, 0x11D2, {0x8B, 0xF3, 0x00, 0x80, 0x48, 0xDA, 0x12, 0x0F}},
    .extensionName = L"AddInDisplay",
    .versionText = L"2000",
    .profileName = L"AddInDisplay",
    .keepsConnection = true,
    .keepsStatusLine = true,
    .keepsWindowSupport = true,   // and the main window
    .createComponent = &makeComponent,
    .createPage = &makePage,
};

}  // namespace

// The reference is to a static constant and stays valid while the module is loaded.
const ServerDefinition& serverDefinition() { return kDefinition; }

}  // namespace frame::com
