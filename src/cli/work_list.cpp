/*
 * Reads the work list from a byte source line by line and sorts each line into a work ID, a blank
 * or a problem message. Reading stops at the bounds the header sets.
 */
#include "cli/work_list.h"

#include <cstdio>
#include <optional>

#include "cli/addresses.h"

namespace quorrin::cli {
namespace {

Utf8 LineProblem(int number, const std::string& what) {
  return Utf8("quorrin-cli: standard input, line " + std::to_string(number) + ": " + what);
}

// `line` without the blanks and tabs around it.
std::string_view Trimmed(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

}  // namespace

WorkList ReadWorkList(const std::function<int()>& next) {
  WorkList list;
  std::string line;
  for (int number = 1;; ++number) {
    // The first byte of a line is read before the line-count check. So input of exactly
    // kMaxWorkLines lines, each ending in a line break, reaches EOF here and raises no problem.
    int c = next();
    if (c == EOF) break;
    if (number > kMaxWorkLines) {
      list.problems.push_back(Utf8("quorrin-cli: standard input holds more than " +
                                   std::to_string(kMaxWorkLines) + " lines; the rest is not read"));
      break;
    }
    // One byte over the limit leaves room for the carriage return of "\r\n".
    line.clear();
    // At most kMaxWorkLineBytes + 1 bytes are kept. A 1024-byte line followed by "\r\n" fits and
    // loses its \r below; 1025 bytes of text before the break, or no break at all, is a problem.
    for (; c != EOF && c != '\n' && line.size() <= kMaxWorkLineBytes; c = next())
      line.push_back(static_cast<char>(c));
    const bool ended = c == EOF || c == '\n';
    if (ended && !line.empty() && line.back() == '\r') line.pop_back();
    if (!ended || line.size() > kMaxWorkLineBytes) {
      list.problems.push_back(LineProblem(
          number,
          "longer than " + std::to_string(kMaxWorkLineBytes) + " bytes; the rest is not read"));
      break;
    }
    const std::string_view text = Trimmed(line);
    if (text.empty()) {
      // A blank line.
    } else if (std::optional<std::string> id = WorkIdOfOperand(text)) {
      list.ids.push_back(std::move(*id));
    } else {
      list.problems.push_back(
          LineProblem(number, "not a work ID or play address: \"" + std::string(text) + "\""));
    }
    // A last line without a line break ends the input, so next() is not called again after EOF.
    if (c == EOF) break;
  }
  return list;
}

}  // namespace quorrin::cli
