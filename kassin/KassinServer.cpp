// What kassin.dll registers and how it makes its objects; the register
// connection and the settings are one set per process.
#include "frame/com/ServerDefinition.h"
#include "kassin/KassinObject.h"
#include "kassin/SettingsPage.h"
#include "kassin/link/win32/Win32LinkAlerts.h"
#include "platform/win32/Win32System.h"

namespace frame::com {
namespace {

kassin::KassinModule& module() {
    static kassin::Win32LinkAlerts alerts;
    static kassin::KassinModule shared(platform::librarySystem(), alerts);
    return shared;
}

std::unique_ptr<Component> makeComponent() {
    return std::make_unique<kassin::KassinObject>(platform::librarySystem(), module());
}
IPropertyPage* makePage() { return new kassin::KassinSettingsPage(module().reg.link); }

const ServerDefinition kDefinition = {
    L"kassin",
    L"V7 AddIn 2.0",
    {0x1ED2DEA0, 0x0909, 0x11D6, {0xB9, 0x61, 0x00, 0x50, 0xBF, 0x4A, 0x2D, 0x5F}},
    {0xED3045F0, 0x25AE, 0x11D1, {0xA4, 0xCB, 0x00, 0x40, 0x95, 0xE1, 0xDA, 0xEA}},
    L"TAddInPropPage",
    false,   // no type library
    {},
    L"Ext",
    L"2000",
    L"Sample AddIn Profile Name",
    kassin::kPropertyCount,
    kassin::kMethodCount,
    false,   // the connection object is not kept
    true,    // IStatusLine
    false,   // no IExtWndsSupport
    &makeComponent,
    &makePage,
    nullptr,
    nullptr,
};

}  // namespace

const ServerDefinition& serverDefinition() { return kDefinition; }

}  // namespace frame::com
