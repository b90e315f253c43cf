// Two writers of one exchange log folder (common/ExchangeLog.h over the
// Linux file, platform/posix/PosixLogFile.h): two ExchangeLog objects in one
// process, their lines interleaved, with rotation and without. Every line
// written is in the files whole and exactly once, each file has one
// byte-order mark and a header first and stays within the limit; a writer
// whose file the other rotated writes into the new file, never into the
// rotated one. With rotation each rotated file is kept (hard-linked) as it
// appears, so that the whole history can be read back.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ExchangeLog.h"
#include "platform/posix/PosixLogFile.h"
#include "tests/native/support/ExchangeLogLines.h"

namespace {

const std::string kBom = "\xEF\xBB\xBF";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Folder {
    std::string path;
    Folder() {
        char name[] = "/tmp/zv-shared-log-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~Folder() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

common::ExchangeLog::Opener openerIn(const Folder& folder, std::uint64_t limit) {
    return [&folder, limit] { return platform::openPosixExchangeLogIn(folder.path, "kassin", limit); };
}

// Keeps each rotated file as it appears: a new kassin.1.log is linked to
// kept-N, so that the next rotation does not take it away.
struct RotatedFiles {
    const Folder& folder;
    ino_t last = 0;
    std::vector<std::string> kept;
    void look() {
        struct stat st {};
        if (::stat(folder.file("kassin.1.log").c_str(), &st) != 0 || st.st_ino == last) return;
        last = st.st_ino;
        const std::string name = folder.file("kept-" + std::to_string(kept.size()));
        ASSERT_EQ(::link(folder.file("kassin.1.log").c_str(), name.c_str()), 0);
        kept.push_back(name);
    }
    // Every file of the history, oldest first.
    std::vector<std::string> history() const {
        std::vector<std::string> out = kept;
        out.push_back(folder.file("kassin.log"));
        return out;
    }
};

// The checks every file of the history passes; returns all its lines.
std::vector<std::string> checkedLines(const std::vector<std::string>& files, std::uint64_t limit) {
    std::vector<std::string> all;
    for (const std::string& f : files) {
        const std::string text = readFile(f);
        EXPECT_LE(text.size(), limit) << f;
        EXPECT_EQ(text.compare(0, kBom.size(), kBom), 0) << f;
        EXPECT_EQ(text.find(kBom, kBom.size()), std::string::npos) << "a second byte-order mark in " << f;
        const logtest::LogText read = logtest::readLog(text);
        EXPECT_FALSE(read.headers.empty()) << f;
        if (!read.headers.empty()) {
            EXPECT_EQ(read.headers.front().before, 0u) << "the header comes first in " << f;
        }
        all.insert(all.end(), read.lines.begin(), read.lines.end());
    }
    return all;
}

std::string lineOf(char writer, int i) { return std::string("! writer ") + writer + " line " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 37), '.'); }

TEST(SharedExchangeLog, TwoWritersInOneFolderInterleavedEveryLineOnceInOrder) {
    struct Case {
        const char* name;
        std::uint64_t limit;
        bool rotates;
    };
    for (const Case c : {Case{"no rotation", 1u << 22, false}, Case{"rotation at 16 KiB", 16 * 1024, true},
                         Case{"rotation at 4 KiB", 4 * 1024, true}}) {
        SCOPED_TRACE(c.name);
        Folder folder;
        ASSERT_FALSE(folder.path.empty());
        common::ExchangeLog a(openerIn(folder, c.limit)), b(openerIn(folder, c.limit));
        ASSERT_TRUE(a.on());
        ASSERT_TRUE(b.on());
        a.describeSettings([] { return std::string("COM3, 57600 baud"); });
        b.describeSettings([] { return std::string("COM4, 9600 baud"); });
        RotatedFiles rotated{folder, 0, {}};
        std::mt19937 random(7);
        std::vector<std::string> written;
        int na = 0, nb = 0;
        // Runs of one writer's lines of any length, so that each writer
        // meets files the other started and rotated.
        while (na < 1500 || nb < 1500) {
            const bool first = nb >= 1500 || (na < 1500 && random() % 2 == 0);
            const int run = 1 + static_cast<int>(random() % 60);
            for (int k = 0; k < run; ++k) {
                if (first && na < 1500) {
                    written.push_back(lineOf('A', na));
                    a.note(written.back().substr(2));
                    ++na;
                } else if (!first && nb < 1500) {
                    written.push_back(lineOf('B', nb));
                    b.note(written.back().substr(2));
                    ++nb;
                }
                rotated.look();
            }
        }
        EXPECT_TRUE(a.on());
        EXPECT_TRUE(b.on());
        EXPECT_EQ(!rotated.kept.empty(), c.rotates);
        const std::vector<std::string> read = checkedLines(rotated.history(), c.limit);
        EXPECT_EQ(read, written) << "every line exactly once, in the order written";
        // Each writer's header sits before its first line in every file it wrote into.
        for (const std::string& f : rotated.history()) {
            const logtest::LogText t = logtest::readLog(readFile(f));
            for (const char* w : {"COM3, 57600 baud", "COM4, 9600 baud"}) {
                std::size_t firstLine = t.lines.size();
                const std::string who = std::string("! writer ") + (w[3] == '3' ? 'A' : 'B');
                for (std::size_t i = 0; i < t.lines.size() && firstLine == t.lines.size(); ++i)
                    if (t.lines[i].compare(0, who.size(), who) == 0) firstLine = i;
                if (firstLine == t.lines.size()) continue;
                bool headed = false;
                for (const logtest::Header& h : t.headers) headed = headed || (h.settings == w && h.before <= firstLine);
                EXPECT_TRUE(headed) << w << " wrote into " << f << " without its header first";
            }
        }
    }
}

// Two threads, each its own writer: the turns hold under real contention.
// With rotation a writer that finished early may have nothing kept.
TEST(SharedExchangeLog, TwoThreadsWritingAtOnceLoseAndTearNothing) {
    for (const std::uint64_t limit : {std::uint64_t(1) << 22, std::uint64_t(16 * 1024)}) {
        SCOPED_TRACE(limit);
        Folder folder;
        common::ExchangeLog a(openerIn(folder, limit)), b(openerIn(folder, limit));
        constexpr int kLines = 3000;
        const auto writeAll = [](common::ExchangeLog& log, char writer) {
            for (int i = 0; i < kLines; ++i) log.note(lineOf(writer, i).substr(2));
        };
        std::thread ta(writeAll, std::ref(a), 'A'), tb(writeAll, std::ref(b), 'B');
        ta.join();
        tb.join();
        std::vector<std::string> files;
        if (::access(folder.file("kassin.1.log").c_str(), F_OK) == 0) files.push_back(folder.file("kassin.1.log"));
        files.push_back(folder.file("kassin.log"));
        EXPECT_EQ(files.size(), limit < kLines * 40u ? 2u : 1u);
        const std::vector<std::string> read = checkedLines(files, limit);
        // Each writer's lines that are kept go on without a gap or a repeat up to its last.
        for (const char w : {'A', 'B'}) {
            std::vector<std::string> own;
            const std::string who = std::string("! writer ") + w + " ";
            for (const std::string& l : read)
                if (l.compare(0, who.size(), who) == 0) own.push_back(l);
            const int first = kLines - static_cast<int>(own.size());
            if (limit > kLines * 100u) {
                EXPECT_EQ(first, 0) << "without rotation every line is kept";
            }
            for (std::size_t i = 0; i < own.size(); ++i) ASSERT_EQ(own[i], lineOf(w, first + static_cast<int>(i)));
        }
    }
}

TEST(SharedExchangeLog, AWriterWhoseFileWasRotatedAwayWritesIntoTheNewOne) {
    Folder folder;
    common::ExchangeLog a(openerIn(folder, 16 * 1024)), b(openerIn(folder, 16 * 1024));
    b.note("b's first line");   // b holds kassin.log open
    int i = 0;
    while (::access(folder.file("kassin.1.log").c_str(), F_OK) != 0 && i < 10000) a.note("a " + std::to_string(i++));
    ASSERT_EQ(::access(folder.file("kassin.1.log").c_str(), F_OK), 0);
    const std::string rotated = readFile(folder.file("kassin.1.log"));
    b.note("b after the rotation");
    EXPECT_EQ(readFile(folder.file("kassin.1.log")), rotated) << "nothing more went into the rotated file";
    const logtest::LogText now = logtest::readLog(readFile(folder.file("kassin.log")));
    ASSERT_FALSE(now.lines.empty());
    EXPECT_EQ(now.lines.back(), "! b after the rotation");
    ASSERT_EQ(now.headers.size(), 2u) << "a's after its rotation, then b's";
    EXPECT_EQ(now.headers[1].before, now.lines.size() - 1);
}

}  // namespace
