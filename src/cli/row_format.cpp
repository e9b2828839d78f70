/*
 * Turns a row's five cells into one output line and makes any text fit to print on a terminal. The
 * line is either tab-separated for people or a JSON object for scripts. Every cell passes through
 * WithoutControls or JsonString, so no cell can break its line or carry raw control bytes.
 */
#include "cli/row_format.h"

#include <algorithm>
#include <cstdio>

#include "webtext/utf8.h"

namespace quorrin::cli {

Utf8 WithoutControls(const Utf8& text, std::string_view keep) {
  const std::string& s = text.value;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const utf8::Step step = utf8::At(s, i);
    const char32_t c = step.code;
    // C0 controls, DEL and the C1 range all count as controls. A `keep` entry is matched by its
    // byte, so only ASCII controls, such as the "\n" that messages keep, can be spared.
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    if (!step.valid || (control && keep.find(static_cast<char>(c)) == std::string_view::npos))
      utf8::Append(out, 0xFFFD);
    else
      out.append(s, i, step.length);
    i += step.length;
  }
  return Utf8(std::move(out));
}

Utf8 TabSeparatedRow(const RowCells& cells) {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += '\t';
    std::string cell = cells[i].value;
    for (char& c : cell)
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    line += WithoutControls(Utf8(std::move(cell))).value;
  }
  return Utf8(std::move(line));
}

Utf8 JsonString(const Utf8& text) {
  std::string out = "\"";
  for (char c : text.value) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          out += escaped;
        } else {
          out += c;  // UTF-8 passes as it is
        }
    }
  }
  out += '"';
  return Utf8(std::move(out));
}

Utf8 JsonRow(const RowCells& cells) {
  const std::string& number = cells[0].value;
  // JSON numbers have no leading zero, so "0" and "12" go out bare, while "007", "" and "12a" go
  // out as strings; only up to 15 digits are taken bare.
  const bool digits =
      !number.empty() && number.size() < 16 &&
      std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
      (number.size() == 1 || number[0] != '0');
  return "{\"number\":"_u8 + (digits ? cells[0] : JsonString(cells[0])) + ",\"title\":"_u8 +
         JsonString(cells[1]) + ",\"playAddress\":"_u8 + JsonString(cells[2]) +
         ",\"downloadAddress\":"_u8 + JsonString(cells[3]) + ",\"workId\":"_u8 +
         JsonString(cells[4]) + "}"_u8;
}

}  // namespace quorrin::cli
