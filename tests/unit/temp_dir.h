// A fresh temporary directory as the working directory of each test, for
// tests of the real seam, which is installed for the test's length as the
// program installs it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/platform.h"

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tolvarin-seam-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    ASSERT_EQ(getcwd(previous_, sizeof previous_), previous_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    platform::Install(previous_os_);
    ASSERT_EQ(chdir(previous_), 0);
    std::filesystem::remove_all(dir_);
  }

  static void Write(const std::string& name, const std::string& text,
                    mode_t mode = 0644) {
    std::ofstream(name, std::ios::binary) << text;
    chmod(name.c_str(), mode);
  }

  /// What a started program wrote to `path`, once it ends in a line end;
  /// waits a bounded time for it.
  static std::string WaitForLine(const std::string& path) {
    for (int i = 0; i < 200; ++i) {
      std::ifstream in(path);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      if (!text.empty() && text.back() == '\n') return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return "(nothing)";
  }

  static platform::Platform& InstallNative(char** argv0) {
    platform::InstallNative(1, argv0);
    return platform::Os();
  }

  char* argv0_ = const_cast<char*>("tolvarin");
  platform::Platform* previous_os_ = platform::Install(nullptr);
  platform::Platform& os_ = InstallNative(&argv0_);
  std::string dir_;
  char previous_[4096];
};
