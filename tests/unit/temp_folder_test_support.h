#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace bkt::testing {

// A test with a fresh temporary folder of its own, removed afterwards, and the
// small file helpers the file tests share.
class TempFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("bkt-") + info->test_suite_name() + "-" + info->name() + "-" +
                std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes `bytes` to `name` in the folder (its folders made as needed).
    std::filesystem::path put(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = dir_ / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string contents(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // How many entries the folder holds.
    std::size_t entries() const {
        return std::size_t(std::distance(std::filesystem::directory_iterator(dir_),
                                         std::filesystem::directory_iterator()));
    }

    std::filesystem::path dir_;
};

}  // namespace bkt::testing
