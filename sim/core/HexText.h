// Bytes as the simulators print them: two hex digits each, blank-separated
// ("04 01 43 31 58 17").
#pragma once

#include <string>

#include "sim/core/DeviceModel.h"

namespace sim {

std::string hexText(const Bytes& bytes);

}  // namespace sim
