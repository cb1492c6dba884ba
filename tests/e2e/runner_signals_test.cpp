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

namespace bkt::e2e {
namespace {

namespace fs = std::filesystem;

// Only a guard against a test that would otherwise hang: the conditions
// waited for come within moments.
constexpr auto give_up_after = std::chrono::seconds(120);

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program running in `dir`; its standard input is a pipe held open here
// until the program ends, so a script read from it blocks.
class RunningProgram {
  public:
    RunningProgram(const std::vector<std::string>& args, const fs::path& dir) {
        int input[2];
        if (::pipe2(input, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(dir.c_str()) != 0) _exit(126);
            const int err = ::open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(input[0], 0);
            ::dup2(err, 2);
            std::vector<std::string> copy = {BKT_BINARY};
            copy.insert(copy.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            _exit(127);
        }
        ::close(input[0]);
        input_ = input[1];
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram() {
        if (pid_ > 0 && exit_code_ < 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (input_ >= 0) ::close(input_);
    }

    pid_t pid() const { return pid_; }

    // Whether the program catches `signal_number` and is blocked in a call.
    bool waits_with_handler_for(int signal_number) const {
        const std::string status = contents("/proc/" + std::to_string(pid_) + "/status");
        const std::size_t caught = status.find("SigCgt:");
        if (caught == std::string::npos) return false;
        const unsigned long long mask = std::stoull(
            status.substr(caught + 7, status.find('\n', caught) - caught - 7), nullptr, 16);
        if ((mask & (1ULL << (signal_number - 1))) == 0) return false;
        const std::string stat = contents("/proc/" + std::to_string(pid_) + "/stat");
        const std::size_t name_end = stat.rfind(')');
        return name_end != std::string::npos && stat.size() > name_end + 2 &&
               stat[name_end + 2] == 'S';
    }

    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exit_code_;
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int exit_code_ = -1;
};

template <typename Condition>
bool wait_until(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + give_up_after;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct SignalCase {
    const char* name;
    int signal_number;
};

const SignalCase stop_signals[] = {{"hup", SIGHUP}, {"term", SIGTERM}, {"int", SIGINT}};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class StopSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(StopSignal, EndsAProgramWaitingForItsScriptWithoutTouchingTheSettingsFile) {
    const fs::path dir = fresh_dir("run");
    std::ofstream(dir / "BKTSav.dat", std::ios::binary) << "12.5\r\n";
    RunningProgram program({"--headless", "--script", "-", "--trace", "trace.jsonl"}, dir);
    ASSERT_GT(program.pid(), 0);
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
    // The battle runs on until the signal: the time limit is far away.
    RunningProgram program({"--headless", "--seed", "1", "--trace", "trace.jsonl", "--max-time",
                            "100000", "--keys", "\"n\" enter enter enter enter wait 300ms \"-\""},
                           dir);
    ASSERT_GT(program.pid(), 0);
    // The "-" has made the pace 13.5 once a world update shows it.
    ASSERT_TRUE(wait_until([&] {
        return contents(dir / "trace.jsonl").find("\"pace\":13.5,\"match_mode\"") !=
               std::string::npos;
    })) << "the battle never showed the slower pace";

    ::kill(program.pid(), GetParam().signal_number);
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(contents(dir / ".stderr"), "");
    EXPECT_EQ(contents(dir / "BKTSav.dat"), "13.5\r\n");

    std::vector<nlohmann::json> last_events;
    std::istringstream trace(contents(dir / "trace.jsonl"));
    for (std::string line; std::getline(trace, line);)
        if (line.find("\"event\":\"world_update\"") == std::string::npos)
            last_events.push_back(nlohmann::json::parse(line));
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
