// The fixed screens and the ways the process ends.
#pragma once

#include <string_view>

void WriteBanner();
/// The settings file format, then the Enter prompt; never returns.
[[noreturn]] void ShowHelp();
/// "ERROR:" and `message`, then the Enter prompt; never returns.
[[noreturn]] void ShowError(std::string_view message);
/// The error screen around a message written in pieces between them.
void BeginErrorScreen();
[[noreturn]] void FinishErrorScreen();
/// Waits for one line of input, then ends with exit code 0.
[[noreturn]] void PressEnterAndHalt();
/// Writes out what is buffered, then ends with `exit_code`.
[[noreturn]] void EndProcess(int exit_code);

/// Reads one line of input and throws it away: up to a CR and an LF after
/// it, a Ctrl-Z, the end of input, or a bare LF where `line_feed_ends`.
void DiscardInputLine(bool line_feed_ends);
