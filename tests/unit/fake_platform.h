// A platform that records what the program asks of the OS, and the fixture
// that puts one in place.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "support/bytes.h"

/// Thrown by FakePlatform::Exit so that paths that end the process can be
/// followed in a test.
struct ExitCalled {
  int code;
};

/// Thrown by FakePlatform::SleepMilliseconds after kMostSleeps sleeps.
struct EndlessWait {};

class FakePlatform : public platform::Platform,
                     public platform::Shell,
                     public platform::Spawner {
 public:
  struct Launched {
    std::string name;
    std::string params;
    std::string directory;
  };
  struct Spawned {
    std::string path;
    std::vector<std::string> argv;
    std::string directory;
  };

  static constexpr std::size_t kMostSleeps = 100000;

  FakePlatform() { SetArgv({"tolvarin"}); }
  virtual ~FakePlatform() = default;

  /// The arguments as the OS hands them over, the program's name first.
  void SetArgv(std::vector<std::string> argv);

  // What the program sees.
  platform::OutputKind stdout_kind = platform::OutputKind::kOther;
  std::string input;
  bool lf_ends_input = true;
  std::map<std::string, std::string> files;  // settings files by name
  std::size_t file_read_limit = 0;           // 0: as much as asked
  bool rewind_fails = false;
  /// The true time: sleeps and launches are timed by it, and the tick count
  /// keeps to it.
  std::uint64_t clock_ms = 5000;
  std::uint64_t sleep_overshoot_ms = 0;  // each sleep lasts this much longer
  /// How far the fine clock reads off the true time (a step back, a leap).
  std::int64_t fine_error_ms = 0;
  /// The 32-bit tick count is the true time plus this.
  std::uint32_t tick_offset_ms = 0;
  /// Called after each reading of the clocks, e.g. to bend one.
  std::function<void(FakePlatform&)> on_clock_read;
  /// Called after each write to standard output, e.g. to move the clock.
  std::function<void(FakePlatform&)> on_write;
  bool has_shell = true;            // otherwise programs are spawned
  platform::OsError launch_result;  // of the shell or of a spawn
  std::map<std::string, platform::FileInfo> paths;  // for LookAt
  std::size_t longest_path = 4095;  // LookAt refuses longer ones
  std::string cwd = "/work";
  std::map<std::string, std::string> environment;
  std::size_t argument_space = 2 << 20;
  std::string module_name = "tolvarin.exe";
  std::uint32_t code_offset = 0x1234ABCD;

  // What the program did.
  std::string output;
  std::vector<std::string> writes;
  std::size_t input_taken = 0;
  std::vector<std::string> opened;
  /// Files the program closed; not those the fake Exit's unwinding closes,
  /// which a real exit leaves to the OS.
  std::vector<platform::FileHandle> closed;
  bool exited = false;
  std::size_t clock_reads = 0;
  std::vector<unsigned> sleeps;
  std::vector<Launched> launches;  // through the shell
  std::vector<Spawned> spawns;
  /// output's length when each sleep began.
  std::vector<std::size_t> output_at_sleep;
  /// The clock when the shell or a spawn was called.
  std::optional<std::uint64_t> launched_at;

  platform::ArgumentList Arguments() override;
  platform::OutputKind StdoutKind() override { return stdout_kind; }
  bool WriteStdout(const char* data, std::size_t size) override;
  ReadResult ReadStdin(char* buffer, std::size_t size) override;
  bool LineFeedEndsInput() override { return lf_ends_input; }
  platform::File OpenSettingsFile(const char* name) override;
  platform::ClockReading ReadClocks() override;
  void SleepMilliseconds(unsigned milliseconds) override;
  platform::Shell* GetShell() override { return has_shell ? this : nullptr; }
  platform::Spawner* GetSpawner() override {
    return has_shell ? nullptr : this;
  }
  std::string_view ModuleFileName() override { return module_name; }
  std::uint32_t CodeOffset(const void*) override { return code_offset; }
  [[noreturn]] void Exit(int code) override {
    exited = true;
    throw ExitCalled{code};
  }

  // The shell.
  platform::OsError Execute(const char* name, const char* params,
                            const char* directory) override;

  // Starting programs directly.
  platform::FileInfo LookAt(const char* path) override;
  bool CurrentDirectory(Bytes& path) override;
  const char* Environment(const char* name) override;
  std::size_t ArgumentSpace() override { return argument_space; }
  platform::OsError Spawn(const char* path, char* const* argv,
                          const char* directory) override;

 protected:
  ReadResult ReadFromFile(platform::FileHandle file, char* buffer,
                          std::size_t size) override;
  bool RewindFile(platform::FileHandle file) override;
  void CloseFile(platform::FileHandle file) override {
    if (!exited) closed.push_back(file);
  }

 private:
  std::vector<std::string> argv_;
  std::vector<const char*> argv_pointers_;
  std::vector<std::pair<std::string, std::size_t>> open_files_;
};

/// Puts a FakePlatform in place, with a fresh console channel, for each
/// test; tables take a fresh one for each row with NewFake().
class FakeOsTest : public ::testing::Test {
 protected:
  FakeOsTest();
  ~FakeOsTest() override;

  /// Replaces the fake in place, and the console channel, by fresh ones;
  /// `Fake` may be a FakePlatform made to watch or vary one thing.
  template <typename Fake = FakePlatform>
  Fake& NewFake() {
    auto fresh = std::make_unique<Fake>();
    Fake& made = *fresh;
    Use(std::move(fresh));
    return made;
  }

 private:
  void Use(std::unique_ptr<FakePlatform> fake);

  std::unique_ptr<FakePlatform> fake_;
  platform::Platform* previous_;
};

/// Runs `body` to the fake Exit; the exit code, or nothing when it returned.
std::optional<int> ExitCodeOf(const std::function<void()>& body);

/// Lets tests compare and print Bytes as text.
inline bool operator==(const Bytes& bytes, std::string_view text) {
  return bytes.view() == text;
}
inline void PrintTo(const Bytes& bytes, std::ostream* out) {
  *out << ::testing::PrintToString(std::string(bytes.view()));
}
