// zv-echo-device: the echo model on a pseudo-terminal. Prints "PTY /dev/pts/N"
// as its first line, then echoes every byte it receives until SIGTERM/SIGINT.
//   zv-echo-device [--silent] [--delay-ms N] [--pty-link PATH] [--no-pace] [--verbose]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/echo/EchoModel.h"
#include "sim/pty/PtyRunner.h"

int main(int argc, char** argv) {
    sim::EchoModel::Options options;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--silent")) {
            options.silent = true;
        } else if (!std::strcmp(argv[i], "--delay-ms") && i + 1 < argc) {
            options.delayMs = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf("usage: %s [--silent] [--delay-ms N] %s\n", argv[0], sim::kPtyOptionsUsage);
            return 0;
        }
    }
    sim::EchoModel model(options);
    return sim::runDeviceOnPty(model, argc, argv);
}
