#pragma once
// The real program running in the background while a test acts on it: sends
// it signals, changes its files, then waits for its end.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace bkt::e2e {

// Only a guard against a test that would otherwise hang: the conditions
// waited for come within moments.
constexpr auto give_up_after = std::chrono::seconds(120);

inline std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program running in `dir`; its standard input is a pipe held open here
// until the program ends, so a script read from it blocks. Its standard error
// goes to `dir`/.stderr.
class RunningProgram {
  public:
    RunningProgram(const std::vector<std::string>& args, const std::filesystem::path& dir) {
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
        const std::string status = file_text("/proc/" + std::to_string(pid_) + "/status");
        const std::size_t caught = status.find("SigCgt:");
        if (caught == std::string::npos) return false;
        const unsigned long long mask = std::stoull(
            status.substr(caught + 7, status.find('\n', caught) - caught - 7), nullptr, 16);
        if ((mask & (1ULL << (signal_number - 1))) == 0) return false;
        const std::string stat = file_text("/proc/" + std::to_string(pid_) + "/stat");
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

// A battle in which "-" makes the pace 13.5 and which runs on until a signal
// ends it: the time limit is far away.
inline const std::vector<std::string> slower_battle_args{
    "--headless", "--seed",      "1",
    "--trace",    "trace.jsonl", "--max-time",
    "100000",     "--keys",      "\"n\" enter enter enter enter wait 300ms \"-\""};

// Whether the trace of that battle in `dir` shows the slower pace in a world update.
inline bool shows_the_slower_pace(const std::filesystem::path& dir) {
    return file_text(dir / "trace.jsonl").find("\"pace\":13.5,\"match_mode\"") != std::string::npos;
}

}  // namespace bkt::e2e
