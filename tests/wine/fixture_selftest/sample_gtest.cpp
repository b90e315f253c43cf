// GoogleTest program for the fixture's self-tests of run_gtest. Which cases
// fail or skip is chosen through the environment, so one build serves both
// the passing and the failing run.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace {

bool requested(const char *name) {
    const char *value = std::getenv(name);
    return value && std::strcmp(value, "1") == 0;
}

int sum(int a, int b) { return a + b; }

}  // namespace

TEST(SampleArithmetic, AddsSmallNumbers) { EXPECT_EQ(sum(2, 3), 5); }

TEST(SampleArithmetic, FailsWhenAsked) {
    EXPECT_FALSE(requested("SAMPLE_GTEST_FAIL")) << "failure requested by SAMPLE_GTEST_FAIL";
}

TEST(SampleControl, SkipsWhenAsked) {
    if (requested("SAMPLE_GTEST_SKIP")) GTEST_SKIP() << "skip requested by SAMPLE_GTEST_SKIP";
    SUCCEED();
}

TEST(SampleControl, CrashesWhenAsked) {
    if (requested("SAMPLE_GTEST_CRASH")) std::abort();
    SUCCEED();
}

TEST(SampleControl, HangsWhenAsked) {
    if (requested("SAMPLE_GTEST_HANG")) Sleep(600000);
    SUCCEED();
}

TEST(SampleControl, DISABLED_NeverRuns) { FAIL() << "disabled case must not run"; }

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
