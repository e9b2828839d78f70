#include "download/saved_index.h"

#include "download/file_name.h"
#include "download/file_system.h"
#include "webtext/path_text.h"
#include "webtext/utf8.h"

namespace quorrin {
namespace {

bool IsValidUtf8(std::string_view s) {
  for (size_t at = 0; at < s.size();) {
    const utf8::Step step = utf8::At(s, at);
    if (!step.valid) return false;
    at += step.length;
  }
  return true;
}

bool IsPlainId(std::string_view id) {
  if (id.empty() || id.size() > kMaxIndexedIdBytes) return false;
  for (char c : id) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F) return false;
  }
  return IsValidUtf8(id);
}

// A name we could have written: one that our own naming leaves as it is
// (so no separator, no "..", no device, no character names may not hold),
// and not the index itself.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name.size() > kMaxFileNameBytes || !IsValidUtf8(name)) return false;
  const Utf8 asIs{std::string(name)};
  return SafeFileName(asIs, Utf8(), "") == asIs &&
         NameKey(asIs) != NameKey(Utf8(std::string(kSavedIndexName)));
}

}  // namespace

std::string IndexLine(const SavedEntry& entry) {
  if (!IsPlainId(entry.workId.value) || !IsPlainName(entry.fileName.value)) return std::string();
  return entry.workId.value + "\t" + entry.fileName.value + "\n";
}

std::optional<SavedEntry> ParseIndexLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  const std::string_view id = line.substr(0, tab), name = line.substr(tab + 1);
  if (!IsPlainId(id) || !IsPlainName(name)) return std::nullopt;
  return SavedEntry{Utf8(std::string(id)), Utf8(std::string(name))};
}

SavedIndex::SavedIndex(const std::filesystem::path& folder) : folder_(folder) {
  if (folder.empty()) return;
  const std::string text = ReadPlainFile(folder / PathFromUtf8(Utf8(std::string(kSavedIndexName))),
                                         kSavedIndexLimitBytes);
  std::string_view rest(text);
  // Only whole lines count: a last line without its "\n" was cut off.
  for (size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1))
    if (auto entry = ParseIndexLine(rest.substr(0, end))) Add(std::move(*entry));
}

void SavedIndex::Add(SavedEntry entry) {
  owners_[NameKey(entry.fileName).value] = entry.workId;
  files_[entry.workId.value] = std::move(entry.fileName);
}

std::optional<std::filesystem::path> SavedIndex::SavedFile(const Utf8& workId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = files_.find(workId.value);
  if (it == files_.end()) return std::nullopt;
  return folder_ / PathFromUtf8(it->second);
}

bool SavedIndex::HeldByOtherWork(const std::filesystem::path& path, const Utf8& workId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = owners_.find(NameKey(PathToUtf8(path.filename())).value);
  return it != owners_.end() && it->second != workId;
}

bool SavedIndex::Record(const Utf8& workId, const std::filesystem::path& saved) {
  SavedEntry entry{workId, PathToUtf8(saved.filename())};
  const std::string line = IndexLine(entry);
  if (line.empty() || folder_.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // A work saved again under the name it has is recorded once.
  const auto known = files_.find(entry.workId.value);
  if (known != files_.end() && known->second == entry.fileName) return true;
  const bool written =
      AppendToPlainFile(folder_ / PathFromUtf8(Utf8(std::string(kSavedIndexName))), line);
  Add(std::move(entry));
  return written;
}

}  // namespace quorrin
