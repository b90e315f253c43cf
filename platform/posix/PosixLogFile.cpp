/*
 * Appends one driver's log text to a file that several writers may share, with environment
 * variables deciding whether and where. The lookup ends in openPosixExchangeLogIn(), which hands
 * out an object only once its log file is open. Two descriptors carry the state: one for the log
 * file, replaced by rotate() and reopen(), and one for the folder, kept until destruction and used
 * only for the lock. The file methods do not take that lock themselves, so callers bracket their
 * work with lock() and unlock(), and current() tells them whether the file was renamed meanwhile.
 */
#include "platform/posix/PosixLogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform {
namespace {

// How long a line waits for another writer's lock before it is given up.
constexpr int kLockWaitMs = 2000;

std::string ownExecutable() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink() adds no terminating zero, so the returned length sets the string's end. A failure
    // gives an empty string.
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

class PosixLogFile : public common::LogFile {
public:
    PosixLogFile(std::string folder, std::string driver, std::uint64_t limit)
        : folder_(std::move(folder)),
          path_(folder_ + driver + ".log"),
          previous_(folder_ + driver + ".1.log"),
          limit_(limit) {
        // The paths above are built from driver too, so it may be moved from only here, in the
        // body.
        origin_.driver = std::move(driver);
        origin_.processId = static_cast<unsigned long>(::getpid());
        origin_.executable = ownExecutable();
        origin_.library = origin_.executable;   // linked into the program
    }
    ~PosixLogFile() override {
        closeFile();
        if (folderLock_ >= 0) ::close(folderLock_);
    }

    bool open() {
        // Every writer of the folder's logs takes a lock on the folder itself:
        // its own open of the folder, so two objects of one process hold each
        // other off as two processes do.
        folderLock_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return openFile();
    }
    bool append(const std::string& bytes) override {
        // O_APPEND puts the text at the file's present end, whoever wrote last. A short write
        // counts as a failure, although part of the text is then in the file.
        return fd_ >= 0 && ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    std::uint64_t size() override {
        struct stat st {};
        return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    bool rotate() override {
        // An open descriptor follows a renamed file: without the close and the new open, later
        // lines would go on into <driver>.1.log. rename() replaces an earlier file of that name.
        closeFile();
        std::rename(path_.c_str(), previous_.c_str());
        return openFile();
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

    bool lock() override {
        if (folderLock_ < 0) return true;   // a folder that cannot be locked: written as it comes
        for (int waited = 0;; ++waited) {
            if (::flock(folderLock_, LOCK_EX | LOCK_NB) == 0) return true;
            if (errno != EWOULDBLOCK && errno != EINTR) return false;
            // 20000 rounds of 100 us make up the 2000 ms; an interrupted try counts as a round
            // too.
            if (waited >= kLockWaitMs * 10) return false;
            ::usleep(100);
        }
    }
    void unlock() override {
        if (folderLock_ >= 0) ::flock(folderLock_, LOCK_UN);
    }
    // The file open here is the one the name leads to.
    bool current() override {
        struct stat named {}, held {};
        // Device and inode together identify a file, so a name that now leads to a new file, or to
        // none, gives false.
        return fd_ >= 0 && ::stat(path_.c_str(), &named) == 0 && ::fstat(fd_, &held) == 0 &&
               named.st_dev == held.st_dev && named.st_ino == held.st_ino;
    }
    bool reopen() override {
        closeFile();
        return openFile();
    }
    common::LogOrigin origin() override { return origin_; }

private:
    bool openFile() {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        return fd_ >= 0;
    }
    void closeFile() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    std::string folder_, path_, previous_;
    std::uint64_t limit_;
    common::LogOrigin origin_;
    int fd_ = -1;
    int folderLock_ = -1;
};

}  // namespace

std::unique_ptr<common::LogFile> openPosixExchangeLog(const std::string& driver) {
    std::string variable;
    // "rivona" leads to RIVONA_EXCHANGE_LOG. The cast is needed because toupper() is undefined for
    // negative char values.
    for (char c : driver) variable += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    variable += "_EXCHANGE_LOG";
    const char* folder = std::getenv(variable.c_str());
    if (folder == nullptr) return nullptr;
    const std::string base = folder;
    if (base.empty() || base == "0" || base == "off" || base == "OFF") return nullptr;
    unsigned long limitKiB = 1024;
    if (const char* limit = std::getenv((variable + "_LIMIT_KB").c_str())) limitKiB = std::strtoul(limit, nullptr, 10);
    // Text that is no number parses as 0 and falls back to 1024, while 8 is raised to 16, which
    // makes 16384 bytes.
    if (limitKiB == 0) limitKiB = 1024;
    if (limitKiB < 16) limitKiB = 16;
    return openPosixExchangeLogIn(base, driver, std::uint64_t(limitKiB) * 1024);
}

std::unique_ptr<common::LogFile> openPosixExchangeLogIn(const std::string& folder, const std::string& driver,
                                                        std::uint64_t limitBytes) {
    // The folder must not be empty, since back() needs a character. "/tmp/logs" and "/tmp/logs/"
    // both become "/tmp/logs/".
    const std::string dir = folder.back() == '/' ? folder : folder + "/";
    auto file = std::make_unique<PosixLogFile>(dir, driver, limitBytes);
    if (!file->open()) return nullptr;
    return file;
}

}  // namespace platform
