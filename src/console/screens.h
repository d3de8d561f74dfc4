// The fixed screens. Those with an Enter prompt return once it is answered.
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
/// Writes the prompt and all that is buffered, then waits for a line.
void PressEnter();

/// Reads one line of input and throws it away: to a CR (and an LF), a
/// Ctrl-Z, the end of input, or a bare LF where `line_feed_ends`.
void DiscardInputLine(bool line_feed_ends);
