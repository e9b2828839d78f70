// The edit boxes of a window held in memory (the tests'):
// each holds one value, the last text or path written into it, read back in
// either form as a real box would give it. Not locked: its holder locks.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "webtext/text.h"

namespace quorrin {

class EditBoxes {
 public:
  Text GetText(std::string_view control) const;
  std::filesystem::path GetPath(std::string_view control) const;
  void SetText(std::string_view control, const Text& text);
  void SetPath(std::string_view control, const std::filesystem::path& path);
  void AppendText(std::string_view control, const Text& text);
  // The text last written or appended; empty for a box that holds a path.
  Text TextOf(std::string_view control) const;

 private:
  std::map<std::string, Text, std::less<>> texts_;
  std::map<std::string, std::filesystem::path, std::less<>> paths_;
};

}  // namespace quorrin
