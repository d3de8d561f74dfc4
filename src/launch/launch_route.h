// Which way a program reaches the OS, and in what form.
#pragma once

#include "platform/platform.h"

/// Hands the program to the OS without waiting for it. Where the OS has a
/// shell, the three strings go to it whole. Otherwise web addresses and
/// documents go to the desktop opener (xdg-open), and a program named with
/// a '/' or found on PATH is started with `params` split the Windows way;
/// either is found before the child changes to `directory`, so a relative
/// name always means the file that was looked at, in a working directory
/// deeper than the OS's longest path too. The strings end at their first
/// NUL.
platform::OsError LaunchProgram(const char* name, const char* params,
                                const char* directory);
