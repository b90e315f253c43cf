// The folder a benchmark's logged runs write the driver's exchange log into
// when it compares runs with the log off and on: the one the driver's
// variable names (RIVONA_EXCHANGE_LOG, KASSIN_EXCHANGE_LOG), or a new one
// under /tmp that goes again at the end.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

class LogFolder {
public:
    // `driver` as the log file is named: "rivona", "kassin".
    explicit LogFolder(std::string driver) : driver_(std::move(driver)) {}
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;
    ~LogFolder() {
        if (made_.empty()) return;
        std::remove((made_ + "/" + driver_ + ".log").c_str());
        std::remove((made_ + "/" + driver_ + ".1.log").c_str());
        std::remove(made_.c_str());
    }

    // Sets the variable to a new folder unless it names one; false (and a
    // word on stderr) when no folder could be made.
    bool ready() {
        std::string variable;
        for (char c : driver_) variable += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        variable += "_EXCHANGE_LOG";
        const char* folder = std::getenv(variable.c_str());
        if (folder != nullptr && *folder != 0) {
            std::printf("exchange log of the logged runs in %s\n", folder);
            return true;
        }
        std::string name = "/tmp/zv-" + driver_ + "-bench-log-XXXXXX";
        if (mkdtemp(name.data()) == nullptr || setenv(variable.c_str(), name.c_str(), 1) != 0) {
            std::fprintf(stderr, "cannot make a folder for the exchange log\n");
            return false;
        }
        made_ = name;
        std::printf("exchange log of the logged runs in %s (removed at the end)\n", name.c_str());
        return true;
    }

private:
    std::string driver_;
    std::string made_;
};

}  // namespace bench
