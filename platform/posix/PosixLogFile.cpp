/*
 * Keeps an exchange log in a file that is appended to and can be rotated to one previous copy.
 * openPosixExchangeLog() takes folder and limit from the environment and returns an opened file or
 * null. The class only reports size() and limit(); append() does not compare them, so rotation
 * happens when rotate() is called.
 */
#include "platform/posix/PosixLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform {
namespace {

class PosixLogFile : public common::LogFile {
public:
    PosixLogFile(std::string path, std::string previous, std::uint64_t limit)
        : path_(std::move(path)), previous_(std::move(previous)), limit_(limit) {}
    ~PosixLogFile() override { closeFile(); }

    bool open() {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        return fd_ >= 0;
    }
    bool append(const std::string& bytes) override {
        // A partial write counts as a failure, and so does a file that is not open.
        return fd_ >= 0 && ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    std::uint64_t size() override {
        struct stat st {};
        return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    bool rotate() override {
        closeFile();
        // rename() replaces an older previous file. If it fails, open() goes on appending to the
        // current one.
        std::rename(path_.c_str(), previous_.c_str());
        return open();
    }
    std::uint64_t limit() const override { return limit_; }
    common::LocalTime localTime() override {
        timeval now{};
        gettimeofday(&now, nullptr);
        std::tm t{};
        const std::time_t seconds = now.tv_sec;
        localtime_r(&seconds, &t);
        return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                static_cast<int>(now.tv_usec / 1000)};
    }

private:
    void closeFile() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    std::string path_, previous_;
    std::uint64_t limit_;
    int fd_ = -1;
};

}  // namespace

std::unique_ptr<common::LogFile> openPosixExchangeLog(const std::string& driver) {
    std::string variable;
    // "rivona" gives RIVONA_EXCHANGE_LOG. The unsigned char cast matters because toupper() is
    // undefined for negative values.
    for (char c : driver) variable += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    variable += "_EXCHANGE_LOG";
    const char* folder = std::getenv(variable.c_str());
    if (folder == nullptr) return nullptr;
    const std::string base = folder;
    if (base.empty() || base == "0" || base == "off" || base == "OFF") return nullptr;
    unsigned long limitKiB = 1024;
    if (const char* limit = std::getenv((variable + "_LIMIT_KB").c_str())) limitKiB = std::strtoul(limit, nullptr, 10);
    // strtoul() gives 0 for text without a number, so that falls back to 1024 like an explicit 0.
    // A limit of 5 becomes 16, and 2048 becomes 2097152 bytes.
    if (limitKiB == 0) limitKiB = 1024;
    if (limitKiB < 16) limitKiB = 16;
    const std::string dir = base.back() == '/' ? base : base + "/";
    auto file = std::make_unique<PosixLogFile>(dir + driver + ".log", dir + driver + ".1.log",
                                               std::uint64_t(limitKiB) * 1024);
    if (!file->open()) return nullptr;
    return file;
}

}  // namespace platform
