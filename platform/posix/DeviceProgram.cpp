/*
 * Runs a child process with its standard input and output on pipes. start() forks and execs it,
 * then polls the state that readLoop() fills on its own thread until the first line is whole.
 * After that the reader appends to output_, which output() and waitFor() read under mutex_. stop()
 * ends the child, then closes the pipes and joins the reader.
 */
#include "platform/posix/DeviceProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace platform {

DeviceProgram::~DeviceProgram() { stop(); }

bool DeviceProgram::start(const std::vector<std::string>& argv, int timeoutMs) {
    int outPipe[2], inPipe[2];
    // O_CLOEXEC closes all four pipe ends at exec; the dup2() copies on 0 and 1 do not carry the
    // flag and stay open. Otherwise the child would hold the write end of its own input and never
    // see it end.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0) {
        error_ = std::strerror(errno);
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        dup2(inPipe[0], STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv() fails. _exit() skips the exit handlers and stdio buffers
        // copied from the parent, which then sees the pipe end without a PTY line.
        _exit(127);
    }
    ::close(outPipe[1]);
    ::close(inPipe[0]);
    pid_ = pid;
    out_ = outPipe[0];
    in_ = inPipe[1];
    reader_ = std::thread([this] { readLoop(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Tested before ended_, so a program that prints its line and exits at once still
            // counts as started. After a failure here the child and the reader remain until
            // stop().
            if (haveFirstLine_) break;
            if (ended_) {
                error_ = "the program ended before its PTY line";
                return false;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            error_ = "no PTY line in time";
            return false;
        }
        usleep(5000);
    }
    // No lock is needed: the reader leaves firstLine_ alone once haveFirstLine_ is set.
    if (firstLine_.rfind("PTY ", 0) != 0) {
        error_ = "first line was '" + firstLine_ + "'";
        return false;
    }
    pty_ = firstLine_.substr(4);
    return true;
}

void DeviceProgram::readLoop() {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(mutex_);
        std::string chunk(buf, static_cast<std::size_t>(n));
        if (!haveFirstLine_) {
            firstLine_ += chunk;
            const std::size_t eol = firstLine_.find('\n');
            if (eol == std::string::npos) continue;
            // A chunk may run past the first line: "PTY /dev/pts/3\nready\n" leaves "ready\n" in
            // output_. The tail is copied before resize() cuts it off.
            output_ += firstLine_.substr(eol + 1);
            firstLine_.resize(eol);
            haveFirstLine_ = true;
        } else {
            output_ += chunk;
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
}

std::string DeviceProgram::output() {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
}

bool DeviceProgram::waitFor(const std::string& text, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (output().find(text) != std::string::npos) return true;
        usleep(5000);
    }
    // A last look catches text that came during the final sleep, and makes a zero timeout a plain
    // check.
    return output().find(text) != std::string::npos;
}

bool DeviceProgram::send(const std::string& line) {
    if (in_ < 0) return false;
    const std::string l = line + "\n";
    return ::write(in_, l.data(), l.size()) == static_cast<ssize_t>(l.size());
}

void DeviceProgram::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 300; ++i) {  // up to 3 s, then SIGKILL
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            usleep(10000);
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }
    if (in_ >= 0) ::close(in_);
    in_ = -1;
    // The reader ends when read() reports end of file, so it is joined before out_ is closed under
    // it.
    if (reader_.joinable()) reader_.join();
    if (out_ >= 0) ::close(out_);
    out_ = -1;
}

}  // namespace platform
