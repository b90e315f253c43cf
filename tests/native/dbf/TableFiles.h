// Copies of the generated test tables in a fresh folder (the reader may
// rewrite a header on Close), and a file system that refuses the files
// "another program" holds open.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>
#include <string>
#include <vector>

#include "rivona/DbfFile.h"
#include "rivona/DbfTable.h"

namespace tbtest {

namespace fs = std::filesystem;

inline std::vector<std::uint8_t> fileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The stdio file system, except for paths marked as held by another program.
class HeldFiles : public rivona::DbfFileSystem {
public:
    OpenResult Open(const std::string& path, std::unique_ptr<rivona::DbfFile>& file) override {
        ++opens;
        if (held.count(path)) return OpenResult::CannotOpen;
        return real.Open(path, file);
    }
    std::set<std::string> held;
    int opens = 0;

private:
    rivona::StdioDbfFileSystem real;
};

class Tables : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("dbf-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        reader.Close();
        fs::remove_all(dir);
    }
    // A copy of tables/<name>; its full path.
    std::string copy(const std::string& name) {
        const fs::path target = dir / fs::path(name).filename();
        fs::copy_file(fs::path(ZV_TABLES) / name, target, fs::copy_options::overwrite_existing);
        return target.string();
    }
    void open(const std::string& name) {
        reader.TableName = copy(name);
        reader.Open();
    }
    // The texts of one field over every live row, by walking First/Next.
    std::vector<std::string> column(const std::string& field) {
        std::vector<std::string> out;
        for (reader.First(); !reader.Eof(); reader.Next()) out.push_back(reader.ValueAsString(field));
        return out;
    }

    fs::path dir;
    HeldFiles files;
    rivona::DbfTable reader{files};
};

}  // namespace tbtest
