// The fixed screens, each of which returns once the Enter prompt has been
// answered.
#pragma once

#include <string_view>

void WriteBanner();
/// The settings file format, then the Enter prompt.
void ShowHelp();
/// "ERROR:" and `message`, then the Enter prompt.
void ShowError(std::string_view message);
/// The error screen around a message written in pieces between them.
void BeginErrorScreen();
void FinishErrorScreen();
/// Writes the prompt and all that is buffered, whatever the device, then
/// waits for one line of input.
void PressEnter();

/// Reads one line of input and throws it away: up to a CR and an LF after
/// it, a Ctrl-Z, the end of input, or a bare LF where `line_feed_ends`.
void DiscardInputLine(bool line_feed_ends);
