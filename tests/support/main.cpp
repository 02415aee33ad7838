// The test programs' main. Under CI (CI set, and not "false" or "0") a skipped
// test fails: CI installs every tool the tests use, so a skip there means a
// test that silently stopped testing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{

bool running_under_ci()
{
    const char* ci = getenv("CI");
    return ci != nullptr && *ci != '\0' && strcmp(ci, "false") != 0 && strcmp(ci, "0") != 0;
}

// Added after the default printer, so its OnTestEnd runs first (end events go
// to the listeners in reverse) while the test is still the current one: the
// failure it adds turns the skip into a failure before anything prints the
// test's outcome.
struct fail_skipped_tests : testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& info) override
    {
        if (info.result()->Skipped())
            ADD_FAILURE() << "skipped under CI: a skip here means a missing tool or permission to fix";
    }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (running_under_ci())
        testing::UnitTest::GetInstance()->listeners().Append(new fail_skipped_tests);
    return RUN_ALL_TESTS();
}
