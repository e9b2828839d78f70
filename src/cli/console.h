// What the terminal program needs of its platform: its arguments as UTF-8, a
// console that shows UTF-8, whether standard error is a terminal, and the
// interrupt keys. Only console_posix.cpp and console_win.cpp include system
// headers.
#pragma once

#include <functional>
#include <vector>

#include "webtext/text.h"

namespace quorrin::cli {

// The arguments after the program's name, as UTF-8.
std::vector<Utf8> CommandLineArguments(int argc, char** argv);

// Makes the console show the UTF-8 the program writes.
void PrepareConsole();

bool StandardErrorIsTerminal();
// The width of the terminal standard error shows in; 0 when unknown.
int StandardErrorColumns();

// Why the program was asked to stop.
enum class Interruption {
  kNone,
  kStop,        // SIGINT, SIGTERM, SIGHUP; Ctrl+C, Ctrl+Break, the console closed
  kReaderGone,  // SIGPIPE: whoever read standard output went away
};

// From here on those signals and console events only raise the flag that
// Interrupted reads, however often they come, so that every one of them
// goes through the same clean stop and no part file stays behind. The first
// one decides the reason. Each one also runs `wake`, on a thread of its own
// (never inside a signal handler), so that a waiter looks at the flag.
void CatchInterrupts(std::function<void()> wake);
Interruption Interrupted();

}  // namespace quorrin::cli
