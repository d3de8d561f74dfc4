#include "platform/clock_guard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace {

using platform::ClockGuard;
using platform::ClockReading;

// Readings come at uneven steps for 20 s of true time; the tick count
// moves in 16 ms steps, as Windows' does, from just before its wrap. Each
// row bends the fine clock: however it does, the count never goes down and
// keeps within the slack of the true time (a tick step more below it).
TEST(ClockGuardTest, KeepsToTheTicksWhateverTheFineClockDoes) {
  struct Row {
    const char* name;
    // How far the fine clock is off at true time `t`, reading `i`.
    std::function<std::int64_t(std::int64_t t, int i)> error;
    bool exact;  // the count is the true time, to the millisecond
  };
  constexpr std::int64_t kHour = std::int64_t{3600} * 1000;
  const Row rows[] = {
      {"steady", [](std::int64_t, int) { return 0; }, true},
      {"two processors 60 ms apart",
       [](std::int64_t, int i) { return i % 2 ? -60 : 0; }, false},
      {"two processors 300 ms apart",
       [](std::int64_t, int i) { return i % 2 ? 300 : 0; }, false},
      {"runs a tenth fast", [](std::int64_t t, int) { return t / 10; }, false},
      {"runs at half speed", [](std::int64_t t, int) { return -t / 2; }, false},
      {"stands still", [](std::int64_t t, int) { return -t; }, false},
      {"leaps an hour now and then",
       [=](std::int64_t, int i) { return i % 7 == 3 ? kHour : 0; }, false},
      {"an hour ahead from the second reading",
       [=](std::int64_t, int i) { return i >= 1 ? kHour : 0; }, false},
  };
  constexpr std::uint32_t kTicksAtStart = UINT32_MAX - 5000;
  constexpr std::uint64_t kFineAtStart = 123456789;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ClockGuard clock;
    std::uint64_t last = 0;
    int i = 1;
    for (std::int64_t t = 0; t <= 20000; t += 1 + (i * 37) % 120, ++i) {
      ClockReading now{
          kFineAtStart + static_cast<std::uint64_t>(t + row.error(t, i)),
          kTicksAtStart + static_cast<std::uint32_t>(t / 16 * 16)};
      std::uint64_t elapsed = clock.Elapsed(now);
      ASSERT_GE(elapsed, last) << "at " << t;
      last = elapsed;
      auto count = static_cast<std::int64_t>(elapsed);
      if (row.exact) {
        ASSERT_EQ(count, t);
      } else {
        ASSERT_LE(count, t + ClockGuard::kSlackMs) << "at " << t;
        ASSERT_GE(count, t - 16 - ClockGuard::kSlackMs) << "at " << t;
      }
    }
  }
}

// Both clocks read off together, as when one clock stands for both: a step
// back of the tick count is no wrap (49.7 days gone by), and however it
// steps, the count never runs ahead of the true time by more than the
// slack. It may fall behind by the steps back.
TEST(ClockGuardTest, ClocksThatStepBackTogetherNeverRunAhead) {
  struct Row {
    const char* name;
    std::function<std::int64_t(std::int64_t t)> error;
  };
  const Row rows[] = {
      {"300 ms back after the first second",
       [](std::int64_t t) { return t >= 1000 ? -300 : 0; }},
      {"back and forth",
       [](std::int64_t t) { return (t / 700) % 2 ? -250 : 0; }},
      {"back 2 s, twice",
       [](std::int64_t t) {
         return t >= 5000 ? (t >= 9000 ? -4000 : -2000) : 0;
       }},
  };
  constexpr std::uint64_t kStart = 4294967000;  // the low 32 bits wrap soon
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ClockGuard clock;
    std::uint64_t last = 0;
    std::int64_t lost = 0;
    for (std::int64_t t = 0; t <= 20000; t += 50) {
      auto reading = kStart + static_cast<std::uint64_t>(t + row.error(t));
      std::uint64_t elapsed =
          clock.Elapsed({reading, static_cast<std::uint32_t>(reading)});
      ASSERT_GE(elapsed, last) << "at " << t;
      last = elapsed;
      ASSERT_LE(static_cast<std::int64_t>(elapsed), t + ClockGuard::kSlackMs)
          << "at " << t;
      lost = t - static_cast<std::int64_t>(elapsed);
    }
    EXPECT_LE(lost, 4000 + 50 + ClockGuard::kSlackMs);
  }
}

}  // namespace
