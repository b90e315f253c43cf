// Seed corpora written by the fuzz targets themselves: run a target with
// ZV_FUZZ_WRITE_SEEDS=<folder> and it records its seeds from the simulators
// into that folder instead of fuzzing (see ./run fuzz-seeds).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace zvfuzz {

using SeedList = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

inline void writeSeeds(const SeedList& seeds) {
    const char* dir = std::getenv("ZV_FUZZ_WRITE_SEEDS");
    if (dir == nullptr || *dir == '\0') return;
    for (const auto& [name, bytes] : seeds) {
        const std::string path = std::string(dir) + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
        std::fclose(f);
        std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
    }
    std::exit(0);
}

}  // namespace zvfuzz

// Defines the target's LLVMFuzzerInitialize: writes the seeds of `make` and
// exits when asked to, else lets libFuzzer go on.
#define ZV_FUZZ_SEEDS(make)                                           \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {              \
        if (std::getenv("ZV_FUZZ_WRITE_SEEDS")) zvfuzz::writeSeeds(make()); \
        return 0;                                                     \
    }
