// What kassin.dll registers and how it makes its objects; the register
// connection and the settings are one set per process, made on first use.
#include "frame/com/LibraryObject.h"
#include "frame/com/ServerDefinition.h"
#include "kassin/KassinObject.h"
#include "kassin/SettingsPage.h"
#include "kassin/link/win32/Win32LinkAlerts.h"
#include "platform/win32/Win32System.h"

namespace frame::com {
namespace {

struct KassinLibrary {
    kassin::Win32LinkAlerts alerts;
    kassin::KassinModule module{librarySystem(), alerts};
};
LibraryObject<KassinLibrary> g_library;

kassin::KassinModule& module() { return g_library.get().module; }

std::unique_ptr<Component> makeComponent() {
    return std::make_unique<kassin::KassinObject>(librarySystem(), module());
}
IPropertyPage* makePage() { return new kassin::KassinSettingsPage(module().reg.link); }

const ServerDefinition kDefinition = {
    .className = L"kassin",
    .description = L"V7 AddIn 2.0",
    .clsid = {0x1ED2DEA0, 0x0909, 0x11D6, {0xB9, 0x61, 0x00, 0x50, 0xBF, 0x4A, 0x2D, 0x5F}},
    .pageClsid = {0xED3045F0, 0x25AE, 0x11D1, {0xA4, 0xCB, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}},
    .pageClassName = L"TAddInPropPage",
    .hasTypeLibrary = false,
    .extensionName = L"Ext",
    .versionText = L"2000",
    .profileName = L"Sample AddIn Profile Name",
    .keepsStatusLine = true,
    .createComponent = &makeComponent,
    .createPage = &makePage,
};

}  // namespace

const ServerDefinition& serverDefinition() { return kDefinition; }

}  // namespace frame::com
