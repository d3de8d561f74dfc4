#include "support/text.h"

#include <gtest/gtest.h>

namespace {

TEST(BaseNameTest, DropsDirectoryBySeparatorsOfThePlatform) {
  struct Row {
    std::string_view path;
    std::string_view separators;
    std::string_view expected;
  };
  const Row rows[] = {
      {"C:\\Programs\\tolvarin.exe", "\\/:", "tolvarin.exe"},
      {"C:\\mixed/dirs\\x.exe", "\\/:", "x.exe"},
      {"C:t.exe", "\\/:", "t.exe"},
      {"\\\\server\\share\\t.exe", "\\/:", "t.exe"},
      {"tolvarin.exe", "\\/:", "tolvarin.exe"},
      {"/usr/local/bin/tolvarin", "/", "tolvarin"},
      {"./tolvarin", "/", "tolvarin"},
      // On POSIX ':' and '\' are ordinary bytes of a file name.
      {"/opt/tol:var", "/", "tol:var"},
      {"/opt/a\\b", "/", "a\\b"},
      {"dir/", "/", ""},
      {"", "/", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(BaseName(row.path, row.separators), row.expected);
  }
}

}  // namespace
