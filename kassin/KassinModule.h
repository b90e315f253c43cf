// What all kassin objects of one process share: the register connection
// (link, receipt operations, control-tape reader) and the settings that the
// properties, the profile and the settings page edit.
#pragma once

#include <cstdint>

#include "kassin/commands/Zelvar15Register.h"

namespace kassin {

struct ModuleSettings {
    std::int32_t Enabled = 0;
    std::int32_t Port = 0;
    std::int32_t BaudIndex = 0;      // 0 ... 5 into BaudRateTable (the host's BaudRate, Скорость)
    std::int32_t DeviceNumber = 0;
    std::int32_t PortAccess = 0;     // 1: the component opened the port itself (not persisted)
};

struct KassinModule {
    KassinModule(platform::System& system, LinkAlerts& alerts) : reg(system, alerts) {}
    KassinModule(const KassinModule&) = delete;
    KassinModule& operator=(const KassinModule&) = delete;

    Zelvar15Register reg;
    ModuleSettings settings;
};

}  // namespace kassin
