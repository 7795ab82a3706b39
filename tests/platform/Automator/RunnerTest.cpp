// The workflow runner as a user runs it: what it prints and how it exits.

#include "RunProgram.h"

#include <gtest/gtest.h>

namespace {

// A case's own name as the name of its test.
template <class Case> std::string caseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

const std::string kRunner = SONAREL_AUTOMATOR_RUNNER;
const std::string kEcho = SONAREL_ECHO_ACTION;
const std::string kViewless = SONAREL_VIEWLESS_ACTION;
const std::string kNoEntryPoint = SONAREL_NO_ENTRY_POINT;

struct RunCase {
    const char* name;
    std::vector<std::string> arguments; // after "run PLUGIN"
    int exitStatus;
    std::string out;
    std::string err;
};

class RunnerRun : public testing::TestWithParam<RunCase> {};

TEST_P(RunnerRun, PrintsOutputOrErrorAndExits) {
    const RunCase& c = GetParam();
    std::vector<std::string> arguments{"run", kEcho};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    ProgramResult result = runProgram(kRunner, arguments);
    EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerRun,
    testing::Values(
        RunCase{"NoInputNoOutput", {}, 0, "", ""},
        RunCase{
            "EachInputOnItsOwnLine", {"--input", "/a/b", "--input", "c d"}, 0, "/a/b\nc d\n", ""},
        RunCase{"StringAndNumberParameters",
                {"-p", "Prefix=>", "-p", "Repeat=2", "--input", "x"},
                0,
                ">x\n>x\n",
                ""},
        RunCase{"ValueHoldingEquals", {"-p", "Prefix=a=b ", "--input", "x"}, 0, "a=b x\n", ""},
        RunCase{"LaterParameterWins",
                {"-p", "Prefix=1", "-p", "Prefix=2", "--input", "x"},
                0,
                "2x\n",
                ""},
        RunCase{"ActionErrorOnStandardError",
                {"-p", "FailWith=the disk is full", "--input", "x"},
                1,
                "",
                "the disk is full (7)\n"},
        RunCase{"WorkerWaitsForMainThreadTimer",
                {"-p", "TimerSeconds=0", "--input", "x"},
                0,
                "worker on main thread: no\ntimer fired on main thread: yes\nx\n",
                ""}),
    caseName<RunCase>);

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string message; // part of the first line on standard error
};

class RunnerUsage : public testing::TestWithParam<UsageCase> {};

TEST_P(RunnerUsage, ExitsTwoWithUsage) {
    const UsageCase& c = GetParam();
    ProgramResult result = runProgram(kRunner, c.arguments);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("usage: sonarel-automator run PLUGIN"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunnerUsage,
    testing::Values(
        UsageCase{"NoArguments", {}, "no command given"},
        UsageCase{"UnknownCommand", {"walk", kEcho}, "unknown command: walk"},
        UsageCase{"RunWithoutPlugin", {"run"}, "run needs a plug-in"},
        UsageCase{"OptionWithoutValue", {"run", kEcho, "-p"}, "-p needs a value"},
        UsageCase{"InputWithoutValue", {"run", kEcho, "--input"}, "--input needs a value"},
        UsageCase{"ParameterWithoutEquals", {"run", kEcho, "-p", "Prefix"}, "-p takes KEY=VALUE"},
        UsageCase{"ParameterWithoutKey", {"run", kEcho, "-p", "=x"}, "-p takes KEY=VALUE"},
        UsageCase{"UnknownOption", {"run", kEcho, "--bogus"}, "unknown argument: --bogus"},
        UsageCase{"NumberParameterGivenText",
                  {"run", kEcho, "-p", "Repeat=two"},
                  "the value of Repeat does not fit its parameter: two"},
        UsageCase{"MissingPlugin",
                  {"run", "/nonexistent/Action.so"},
                  "cannot load the plug-in /nonexistent/Action.so"},
        UsageCase{"LibraryThatIsNoAction", {"run", kNoEntryPoint}, "is not an action plug-in"},
        UsageCase{
            "ShowWithExtraArgument", {"show", kEcho, "-p", "Prefix=x"}, "unknown argument: -p"}),
    caseName<UsageCase>);

TEST(RunnerShow, ActionWithoutViewFails) {
    ProgramResult result = runProgram(kRunner, {"show", kViewless});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("has no view"), std::string::npos) << result.err;
}

} // namespace
