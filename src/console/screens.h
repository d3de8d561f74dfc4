// The fixed screens. Those with an Enter prompt return once it is answered.
#pragma once

#include <string_view>

void WriteBanner();
/// The settings file format, then the Enter prompt.
void ShowHelp();
/// The error screen: "ERROR:", then the message written between these,
/// then the Enter prompt.
void BeginErrorScreen();
void FinishErrorScreen();
/// Writes the prompt and all that is buffered, then waits for a line.
void PressEnter();

/// Reads one line of input and throws it away: to a CR (and an LF), a
/// Ctrl-Z, the end of input, or a bare LF where `line_feed_ends`.
void DiscardInputLine(bool line_feed_ends);
