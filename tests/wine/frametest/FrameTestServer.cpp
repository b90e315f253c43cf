// Registration data of the frame's test component.
#include "FrameTestComponent.h"
#include "FrameTestPage.h"
#include "frame/com/ServerDefinition.h"

namespace frame::com {

namespace {

std::unique_ptr<Component> makeComponent() { return std::make_unique<frametest::FrameTestComponent>(); }
IPropertyPage* makePage() { return new frametest::FrameTestPage(); }

// {218C6A61-85C6-4216-97E9-09F9BB8F1BE3}
constexpr CLSID kClsid = {0x218C6A61, 0x85C6, 0x4216, {0x97, 0xE9, 0x09, 0xF9, 0xBB, 0x8F, 0x1B, 0xE3}};
// {E02F1090-CC3F-4B80-B7C2-4A2EAF13434B}
constexpr CLSID kPageClsid = {0xE02F1090, 0xCC3F, 0x4B80, {0xB7, 0xC2, 0x4A, 0x2E, 0xAF, 0x13, 0x43, 0x4B}};
// {594296A4-D5EE-4F4F-80F7-06DFEB6897D2}
constexpr GUID kLibid = {0x594296A4, 0xD5EE, 0x4F4F, {0x80, 0xF7, 0x06, 0xDF, 0xEB, 0x68, 0x97, 0xD2}};

const ServerDefinition kDefinition = {
    L"FrameTest", L"Frame test 1.0", kClsid, kPageClsid, L"TFrameTestPage", true, kLibid,
    L"FrameTestExtension", L"3000", L"Frame Test Profile",
    frametest::kPropertyCount, frametest::kMethodCount,
    true, true, true,
    &makeComponent, &makePage, nullptr, nullptr,
};

}  // namespace

const ServerDefinition& serverDefinition() { return kDefinition; }

}  // namespace frame::com
