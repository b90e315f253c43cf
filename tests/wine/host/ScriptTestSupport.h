// A script runner with collected output, for the script tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "HostTestSupport.h"
#include "tools/host/lib/Utf8.h"
#include "tools/host/script/ScriptRunner.h"

namespace hosttest {

// Runs scripts against one runner that writes into a growing list of lines. Each run returns just
// the lines its own script added, so a test can go on with the same component over several calls.
class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override { start(host::HostOptions()); }

    void start(const host::HostOptions& options) {
        // The old runner goes first, so anything it might print on its way out is cleared before
        // the new one starts.
        runner.reset();
        out.lines.clear();
        runner = std::make_unique<host::ScriptRunner>(options, out);
        runner->setEcho(false);
    }

    // The lines the script printed.
    std::vector<std::wstring> run(const std::wstring& script) {
        const size_t before = out.lines.size();
        runner->runScript(script);
        return std::vector<std::wstring>(out.lines.begin() + static_cast<long>(before), out.lines.end());
    }

    // The single line a one-line script printed.
    std::wstring one(const std::wstring& line) {
        const std::vector<std::wstring> lines = run(line);
        EXPECT_EQ(lines.size(), 1u) << host::toUtf8(line);
        return lines.empty() ? std::wstring() : lines.back();
    }

    static bool contains(const std::vector<std::wstring>& lines, const std::wstring& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    void createProbe() {
        const std::vector<std::wstring> lines = run(L"create AddIn.HostProbe\ninit");
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_FALSE(lines.empty());
        ASSERT_EQ(lines.front(), L"create: S_OK");
        ASSERT_EQ(lines.back(), L"init: S_OK");
    }

    // Declared before runner, which writes to it, so it is destroyed after it.
    host::CollectedOutput out;
    std::unique_ptr<host::ScriptRunner> runner;
};

}  // namespace hosttest
