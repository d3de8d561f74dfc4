// What every fuzz target does when a property fails: say which, and abort
// so that libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void Check(bool ok, const char* what) {
  if (ok) return;
  // Nothing to do if stderr is gone: the abort still keeps the input.
  (void)std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}
