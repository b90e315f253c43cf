// Identity of the host tests' probe component and its settings page.
#pragma once

#include <windows.h>

namespace probe {

// {6A3B2C71-0D4E-4F5A-9B8C-1E2D3F4A5B61}
inline constexpr CLSID kComponentClsid = {0x6A3B2C71, 0x0D4E, 0x4F5A, {0x9B, 0x8C, 0x1E, 0x2D, 0x3F, 0x4A, 0x5B, 0x61}};
// {6A3B2C72-0D4E-4F5A-9B8C-1E2D3F4A5B62}
inline constexpr CLSID kPageClsid = {0x6A3B2C72, 0x0D4E, 0x4F5A, {0x9B, 0x8C, 0x1E, 0x2D, 0x3F, 0x4A, 0x5B, 0x62}};
inline constexpr const wchar_t* kProgId = L"AddIn.HostProbe";
inline constexpr const wchar_t* kProfileName = L"Host Probe";

// Page controls.
enum ControlId { kCounterLabel = 100, kCounterEdit = 101, kModeCombo = 102, kEnabledCheck = 103, kResetButton = 104 };

}  // namespace probe
