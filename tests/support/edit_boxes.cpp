/*
 * Keeps each box's value in one of two maps, text or path. Each Set erases the other map's entry,
 * so only the kind written last counts, and each Get converts the stored form to the one asked for
 * through UTF-8.
 */
#include "support/edit_boxes.h"

#include "webtext/codepage.h"
#include "webtext/path_text.h"

namespace quorrin {

Text EditBoxes::GetText(std::string_view control) const {
  if (auto p = paths_.find(control); p != paths_.end()) return Utf8ToLocal(PathToUtf8(p->second));
  return TextOf(control);
}

std::filesystem::path EditBoxes::GetPath(std::string_view control) const {
  if (auto p = paths_.find(control); p != paths_.end()) return p->second;
  auto it = texts_.find(control);
  return it == texts_.end() ? std::filesystem::path() : PathFromUtf8(LocalToUtf8(it->second));
}

void EditBoxes::SetText(std::string_view control, const Text& text) {
  paths_.erase(std::string(control));
  texts_[std::string(control)] = text;
}

void EditBoxes::SetPath(std::string_view control, const std::filesystem::path& path) {
  texts_.erase(std::string(control));
  paths_[std::string(control)] = path;
}

void EditBoxes::AppendText(std::string_view control, const Text& text) {
  // Paths are not erased here, so appending to a box that holds a path starts a text beside it
  // while GetText still returns the path.
  texts_[std::string(control)] += text;
}

Text EditBoxes::TextOf(std::string_view control) const {
  auto it = texts_.find(control);
  return it == texts_.end() ? Text() : it->second;
}

}  // namespace quorrin
