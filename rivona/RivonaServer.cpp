// What rivona.dll registers, and its process-wide objects.
#include "rivona/RivonaServer.h"

#include "frame/com/ServerDefinition.h"
#include "platform/win32/Win32System.h"
#include "rivona/SettingsPage.h"
#include "rivona/Win32DbfFile.h"
#include "rivona/RivonaObject.h"

namespace rivona {
namespace {

// Made in onLibraryLoad, freed in onLibraryUnload; everything runs on the host's thread.
platform::Win32System* g_system = nullptr;
Win32DbfFileSystem* g_files = nullptr;
RivonaProcess* g_process = nullptr;
Win32WaitDialog* g_waitForm = nullptr;

void libraryLoad() {
    g_system = new platform::Win32System();
    g_files = new Win32DbfFileSystem();
    g_process = new RivonaProcess(*g_system, *g_files);
    g_waitForm = new Win32WaitDialog(g_process->Cancel);  // its window is made on first use
    g_process->WaitForm = g_waitForm;
}

void libraryUnload() {
    if (g_process) g_process->WaitForm = nullptr;
    delete g_waitForm;
    delete g_process;  // closes the port
    delete g_files;
    delete g_system;
    g_waitForm = nullptr;
    g_process = nullptr;
    g_files = nullptr;
    g_system = nullptr;
}

std::unique_ptr<frame::Component> makeComponent() { return std::make_unique<RivonaObject>(*g_process); }
IPropertyPage* makePage() { return new RivonaSettingsPage(); }

}  // namespace

RivonaProcess& Process() { return *g_process; }
Win32WaitDialog& WaitForm() { return *g_waitForm; }

}  // namespace rivona

namespace frame::com {
namespace {

const ServerDefinition kDefinition = {
    L"Rivona",
    L"V7.5 Rivona 1.0",
    {0x3362670F, 0xA987, 0x4E65, {0xA0, 0x53, 0x15, 0xFD, 0xD7, 0x47, 0x14, 0xD8}},
    {0xBF07E256, 0x53EA, 0x4F5F, {0x91, 0x55, 0xE6, 0x4A, 0xD0, 0x7D, 0xED, 0x73}},
    L"TZelvar1cPropPage",
    true,
    {0xF7F25424, 0x2383, 0x4C35, {0xB5, 0x22, 0xE6, 0xBC, 0x6C, 0xA6, 0x9A, 0x88}},
    L"RivonaExtension",
    L"1000",
    L"Component Rivona Profile",
    rivona::RivonaObject::kPropertyCount,
    rivona::RivonaObject::kMethodCount,
    false,  // no connection object
    false,  // no IStatusLine
    false,  // no IExtWndsSupport
    &rivona::makeComponent,
    &rivona::makePage,
    &rivona::libraryLoad,
    &rivona::libraryUnload,
};

}  // namespace

const ServerDefinition& serverDefinition() { return kDefinition; }

}  // namespace frame::com
