// Stop signals on the real program: a closed terminal (SIGHUP), SIGTERM and
// SIGINT end it in order, whatever it is doing when they come.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "harness.h"
#include "running_program.h"

namespace bkt::e2e {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct SignalCase {
    const char* name;
    int signal_number;
};

const SignalCase stop_signals[] = {{"hup", SIGHUP}, {"term", SIGTERM}, {"int", SIGINT}};

// GoogleTest finds this overload by argument-dependent lookup and prints the short name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class StopSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(StopSignal, EndsAProgramWaitingForItsScriptWithoutTouchingTheSettingsFile) {
    const fs::path dir = fresh_dir("run");
    std::ofstream(dir / "BKTSav.dat", std::ios::binary) << "12.5\r\n";
    // "-" makes the script come from standard input, a pipe that RunningProgram holds open without
    // writing to it, so the program blocks there before any run starts.
    RunningProgram program({"--headless", "--script", "-", "--trace", "trace.jsonl"}, dir);
    ASSERT_GT(program.pid(), 0);
    // A signal that came before the handler was installed would kill the program by default, and
    // wait() would then return 128 plus the signal number, 129 for SIGHUP. So the test waits until
    // the signal is caught and the process sleeps.
    ASSERT_TRUE(wait_until([&] {
        return program.waits_with_handler_for(GetParam().signal_number);
    })) << "the program never waited for its script with the handler installed";

    ::kill(program.pid(), GetParam().signal_number);
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(contents(dir / ".stderr"), "");
    EXPECT_EQ(contents(dir / "BKTSav.dat"), "12.5\r\n");
    EXPECT_FALSE(fs::exists(dir / "trace.jsonl"));  // the run never began
}

TEST_P(StopSignal, InTheBattleSavesThePaceOfThatMoment) {
    const fs::path dir = fresh_dir("run");
    std::ofstream(dir / "BKTSav.dat", std::ios::binary) << "12.5\r\n";
    RunningProgram program(slower_battle_args, dir);
    ASSERT_GT(program.pid(), 0);
    // The "-" has made the pace 13.5 once a world update shows it.
    ASSERT_TRUE(wait_until([&] { return shows_the_slower_pace(dir); }))
        << "the battle never showed the slower pace";

    ::kill(program.pid(), GetParam().signal_number);
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(contents(dir / ".stderr"), "");
    // The file began at 12.5, so 13.5 can only be the pace after the "-" key, written on the way
    // out.
    EXPECT_EQ(contents(dir / "BKTSav.dat"), "13.5\r\n");

    std::vector<nlohmann::json> last_events;
    std::istringstream trace(contents(dir / "trace.jsonl"));
    // How many world updates the trace holds depends on when the signal lands. Dropping them
    // leaves a tail whose order is fixed: the exit, the write, the end.
    for (std::string line; std::getline(trace, line);)
        if (line.find("\"event\":\"world_update\"") == std::string::npos)
            last_events.push_back(nlohmann::json::parse(line));
    // Must stay an ASSERT: end[-3] below would reach before the vector if fewer than three events
    // were left.
    ASSERT_GE(last_events.size(), 3u);
    const auto end = last_events.end();
    EXPECT_EQ(end[-3]["name"], "save_and_exit");
    EXPECT_EQ(end[-2]["op"], "write");
    EXPECT_EQ(end[-2]["pace"], 13.5);
    EXPECT_EQ(end[-1]["event"], "end");
    EXPECT_EQ(end[-1]["code"], 0);
}

INSTANTIATE_TEST_SUITE_P(Table, StopSignal, ::testing::ValuesIn(stop_signals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bkt::e2e
