// The works "get -" reads from standard input: one work ID or play address a
// line, read within fixed bounds so that no stream can make the program hold
// more than a small list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "webtext/text.h"

namespace quorrin::cli {

// The most lines read, blank ones included, and the longest line taken, its
// line break aside; a play address needs far fewer.
inline constexpr int kMaxWorkLines = 10000;
inline constexpr size_t kMaxWorkLineBytes = 1024;

struct WorkList {
  std::vector<std::string> ids;  // in line order
  // One message per line that named no work, and one when reading stopped
  // at a bound; any of them fails the run.
  std::vector<Utf8> problems;
};

// Reads lines from `next`, which gives one byte (0 to 255) at a time and EOF
// at the end. Blank lines are skipped and a line may end in "\r\n". Reading
// stops after kMaxWorkLines lines, or at a line longer than
// kMaxWorkLineBytes.
WorkList ReadWorkList(const std::function<int()>& next);

}  // namespace quorrin::cli
