#pragma once
// One row of a table of runs: the arguments, and the exit code and a part of
// standard error that they must give.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace bkt::e2e {

struct RunCase {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string message;  // a part of standard error
};

inline void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.name;
}

inline std::string run_case_name(const ::testing::TestParamInfo<RunCase>& info) {
    return info.param.name;
}

}  // namespace bkt::e2e
