// Registration data of the frame's test component.
#include "FrameTestComponent.h"
#include "FrameTestPage.h"
#include "frame/com/ServerDefinition.h"

namespace frame::com {

namespace {

// Plain function so that kDefinition can hold its address; each call builds a new component, owned
// by the caller.
std::unique_ptr<Component> makeComponent() { return std::make_unique<frametest::FrameTestComponent>(); }
// Gives out a raw interface pointer, so nothing here deletes the page.
IPropertyPage* makePage() { return new frametest::FrameTestPage(); }

// Designated initialisers must follow the order in which ServerDefinition declares its fields, so
// a new entry has to go in its declared place.
const ServerDefinition kDefinition = {
    .className = L"FrameTest",
    .description = L"Frame test 1.0",
    .clsid = {0x218C6A61, 0x85C6, 0x4216, {0x97, 0xE9, 0x09, 0xF9, 0xBB, 0x8F, 0x1B, 0xE3}},
    .pageClsid = {0xE02F1090, 0xCC3F, 0x4B80, {0xB7, 0xC2, 0x4A, 0x2E, 0xAF, 0x13, 0x43, 0x4B}},
    .pageClassName = L"TFrameTestPage",
    .hasTypeLibrary = true,
    .libid = {0x594296A4, 0xD5EE, 0x4F4F, {0x80, 0xF7, 0x06, 0xDF, 0xEB, 0x68, 0x97, 0xD2}},
    .extensionName = L"FrameTestExtension",
    .versionText = L"3000",
    .profileName = L"Frame Test Profile",
    .keepsConnection = true,
    .keepsStatusLine = true,
    .keepsWindowSupport = true,
    .createComponent = &makeComponent,
    .createPage = &makePage,
};

}  // namespace

// The constant has static storage, so the reference stays good while the module is loaded.
const ServerDefinition& serverDefinition() { return kDefinition; }

}  // namespace frame::com
