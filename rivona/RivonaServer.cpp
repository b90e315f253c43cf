// What rivona.dll registers, and its process-wide objects: the device with
// its receipt image, the table reader, the settings file and the wait
// dialog, shared by every extension object and the settings page, made on
// first use and destroyed when the library is freed.
#include "frame/com/LibraryObject.h"
#include "frame/com/ServerDefinition.h"
#include "platform/win32/Win32System.h"
#include "rivona/RivonaObject.h"
#include "rivona/SettingsPage.h"
#include "rivona/Win32DbfFile.h"
#include "rivona/Win32WaitDialog.h"

namespace frame::com {
namespace {

struct RivonaLibrary {
    RivonaLibrary() { process.WaitForm = &waitDialog; }
    ~RivonaLibrary() { process.WaitForm = nullptr; }   // the dialog goes first; the process closes the port

    rivona::Win32DbfFileSystem files;
    rivona::RivonaProcess process{librarySystem(), files};
    rivona::Win32WaitDialog waitDialog{process.Cancel};   // its window is made on first use
};
LibraryObject<RivonaLibrary> g_library;

std::unique_ptr<Component> makeComponent() { return std::make_unique<rivona::RivonaObject>(g_library.get().process); }
IPropertyPage* makePage() {
    RivonaLibrary& library = g_library.get();
    return new rivona::RivonaSettingsPage(library.process, library.waitDialog);
}

const ServerDefinition kDefinition = {
    .className = L"Rivona",
    .description = L"V7.5 Rivona 1.0",
    .clsid = {0x3362670F, 0xA987, 0x4E65, {0xA0, 0x53, 0x15, 0xFD, 0xD7, 0x47, 0x14, 0xD8}},
    .pageClsid = {0xBF07E256, 0x53EA, 0x4F5F, {0x91, 0x55, 0xE6, 0x4A, 0xD0, 0x7D, 0xED, 0x73}},
    .pageClassName = L"TZelvar1cPropPage",
    .hasTypeLibrary = true,
    .libid = {0xF7F25424, 0x2383, 0x4C35, {0xB5, 0x22, 0xE6, 0xBC, 0x6C, 0xA6, 0x9A, 0x88}},
    .extensionName = L"RivonaExtension",
    .versionText = L"1000",
    .profileName = L"Component Rivona Profile",
    .createComponent = &makeComponent,
    .createPage = &makePage,
};

}  // namespace

const ServerDefinition& serverDefinition() { return kDefinition; }

}  // namespace frame::com
