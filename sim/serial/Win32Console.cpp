/*
 * Brings console input and stop events to a program busy with its own loop. A detached thread cuts
 * input into lines and queues them under a mutex for ConsoleLines::poll. Stop events reach the
 * caller's function through g_stop.
 */
#include "sim/serial/Win32Console.h"

#include <windows.h>

#include <thread>

namespace sim {
namespace {

void readLines(ConsoleLines::Shared* shared) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (in == nullptr || in == INVALID_HANDLE_VALUE) return;
    std::string pending;
    char buf[512];
    DWORD got = 0;
    // ReadFile, not the C runtime: the program may end while this thread
    // waits here, and must not find a stream lock held.
    while (ReadFile(in, buf, sizeof buf, &got, nullptr) && got > 0) {
        pending.append(buf, got);
        // One read may hold several lines or part of one; an unfinished end stays in pending.
        for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->lines.push_back(std::move(line));
        }
    }
}

std::function<void()>* g_stop = nullptr;

BOOL WINAPI onConsoleControl(DWORD kind) {
    switch (kind) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        if (g_stop && *g_stop) (*g_stop)();
        // TRUE keeps the default handler, which would end the process on Ctrl+C, from running.
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

ConsoleLines::ConsoleLines() : shared_(new Shared) {
    std::thread(readLines, shared_).detach();
}

void stopOnConsoleControl(std::function<void()> stop) {
    // Static, so g_stop stays valid after this function returns.
    static std::function<void()> handler;
    handler = std::move(stop);
    g_stop = &handler;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

void useUtf8Console() { SetConsoleOutputCP(CP_UTF8); }

}  // namespace sim
