#include "download/saved_index.h"

#include <algorithm>
#include <functional>

#include "download/file_name.h"
#include "download/file_system.h"
#include "webtext/path_text.h"
#include "webtext/utf8.h"

namespace quorrin {
namespace {

// An ID without blanks or controls (C1 ones included), in strict UTF-8.
bool IsPlainId(std::string_view id) {
  if (id.empty() || id.size() > kMaxIndexedIdBytes) return false;
  for (size_t at = 0; at < id.size();) {
    const utf8::Step step = utf8::At(id, at);
    if (!step.valid || step.code <= 0x20 || (step.code >= 0x7F && step.code <= 0x9F)) return false;
    at += step.length;
  }
  return true;
}

// A name we could have written: one that our own naming leaves as it is
// (so no separator, no "..", no device, no character names may not hold),
// and not the index itself.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name.size() > kMaxFileNameBytes || !utf8::IsValid(name)) return false;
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

std::filesystem::path SavedIndexPath(const std::filesystem::path& folder) {
  return folder / PathFromUtf8(Utf8(std::string(kSavedIndexName)));
}

namespace {

// The longest line that can count: an ID, a tab, a name and a "\r".
constexpr size_t kMaxLineBytes = kMaxIndexedIdBytes + 1 + kMaxFileNameBytes + 1;

// Calls `line` for each whole line of the index of `folder` that is short
// enough to count, without its "\n"; a last line without one was cut off.
// Holds one piece of the file and one line at a time.
void ForEachLine(const std::filesystem::path& folder,
                 const std::function<void(std::string_view line)>& line) {
  std::string carry;
  bool tooLong = false;  // the line under way cannot count; skipped to its end
  ReadPlainFile(SavedIndexPath(folder), kSavedIndexLimitBytes, [&](std::string_view piece) {
    for (size_t end; (end = piece.find('\n')) != std::string_view::npos;
         piece.remove_prefix(end + 1)) {
      if (!tooLong && carry.size() + end <= kMaxLineBytes) {
        if (carry.empty()) {
          line(piece.substr(0, end));
        } else {
          carry.append(piece.substr(0, end));
          line(carry);
        }
      }
      carry.clear();
      tooLong = false;
    }
    if (tooLong || carry.size() + piece.size() > kMaxLineBytes) {
      tooLong = true;
      carry.clear();
    } else {
      carry.append(piece);
    }
  });
}

}  // namespace

SavedIndex::SavedIndex(const std::filesystem::path& folder) : folder_(folder) {
  if (folder.empty()) return;
  // A first pass counts the lines, so that the tables are made once at
  // their size; the text goes into blocks, which never move as they fill.
  size_t count = 0;
  ForEachLine(folder, [&](std::string_view) { ++count; });
  if (count == 0) return;
  lines_.reserve(count);
  ForEachLine(folder, [this](std::string_view line) { Read(line); });
  byId_.resize(lines_.size());
  for (uint32_t i = 0; i < byId_.size(); ++i) byId_[i] = i;
  byKey_ = byId_;
  // Sorted by value, then by line; of the lines of one value the last stays.
  auto sortAndKeepLast = [](std::vector<uint32_t>& table, auto value) {
    std::sort(table.begin(), table.end(), [&](uint32_t a, uint32_t b) {
      const std::string_view va = value(a), vb = value(b);
      return va != vb ? va < vb : a < b;
    });
    size_t kept = 0;
    for (size_t i = 0; i < table.size(); ++i)
      if (i + 1 == table.size() || value(table[i]) != value(table[i + 1])) table[kept++] = table[i];
    table.resize(kept);
  };
  sortAndKeepLast(byId_, [this](uint32_t i) { return Id(i); });
  sortAndKeepLast(byKey_, [this](uint32_t i) { return Key(i); });
}

void SavedIndex::Read(std::string_view text) {
  const auto entry = ParseIndexLine(text);
  if (!entry) return;
  const Utf8 key = NameKey(entry->fileName);
  const bool ownKey = key == entry->fileName;  // most names are their own key, kept once
  const size_t bytes = entry->workId.size() + entry->fileName.size() + (ownKey ? 0 : key.size());
  if (blocks_.empty() || blocks_.back().size() + bytes > kBlockBytes) {
    blocks_.emplace_back();
    blocks_.back().reserve(kBlockBytes);
  }
  std::string& block = blocks_.back();
  Line line;
  line.at = static_cast<uint32_t>((blocks_.size() - 1) * kBlockBytes + block.size());
  line.idBytes = static_cast<uint16_t>(entry->workId.size());
  line.nameBytes = static_cast<uint16_t>(entry->fileName.size());
  line.keyBytes = ownKey ? 0 : static_cast<uint16_t>(key.size());
  block += entry->workId.value;
  block += entry->fileName.value;
  if (!ownKey) block += key.value;
  lines_.push_back(line);
}

std::string_view SavedIndex::Id(uint32_t i) const {
  const Line& l = lines_[i];
  return std::string_view(blocks_[l.at / kBlockBytes]).substr(l.at % kBlockBytes, l.idBytes);
}

std::string_view SavedIndex::Name(uint32_t i) const {
  const Line& l = lines_[i];
  return std::string_view(blocks_[l.at / kBlockBytes])
      .substr(l.at % kBlockBytes + l.idBytes, l.nameBytes);
}

std::string_view SavedIndex::Key(uint32_t i) const {
  const Line& l = lines_[i];
  if (l.keyBytes == 0) return Name(i);
  return std::string_view(blocks_[l.at / kBlockBytes])
      .substr(l.at % kBlockBytes + l.idBytes + l.nameBytes, l.keyBytes);
}

std::optional<std::string> SavedIndex::FileOf(const std::string& workId) const {
  if (const auto it = files_.find(workId); it != files_.end()) return it->second;
  const auto it = std::lower_bound(byId_.begin(), byId_.end(), std::string_view(workId),
                                   [this](uint32_t i, std::string_view v) { return Id(i) < v; });
  if (it == byId_.end() || Id(*it) != workId) return std::nullopt;
  return std::string(Name(*it));
}

std::optional<std::string> SavedIndex::OwnerOf(const std::string& key) const {
  if (const auto it = owners_.find(key); it != owners_.end()) return it->second;
  const auto it = std::lower_bound(byKey_.begin(), byKey_.end(), std::string_view(key),
                                   [this](uint32_t i, std::string_view v) { return Key(i) < v; });
  if (it == byKey_.end() || Key(*it) != key) return std::nullopt;
  return std::string(Id(*it));
}

std::optional<std::filesystem::path> SavedIndex::SavedFile(const Utf8& workId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto name = FileOf(workId.value);
  if (!name) return std::nullopt;
  const std::filesystem::path file = PathFromUtf8(Utf8(*name));
  if (file.empty()) return std::nullopt;  // no name this system can have
  return folder_ / file;
}

bool SavedIndex::HeldByOtherWork(const std::filesystem::path& path, const Utf8& workId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto owner = OwnerOf(NameKey(PathToUtf8(path.filename())).value);
  return owner && *owner != workId.value;
}

bool SavedIndex::Record(const Utf8& workId, const std::filesystem::path& saved) {
  SavedEntry entry{workId, PathToUtf8(saved.filename())};
  const std::string line = IndexLine(entry);
  // A row without a work ID the index can hold has nothing to record: no
  // only-new could ever find it.
  if (line.empty()) return true;
  if (folder_.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // A work saved again under the name it has is recorded once.
  if (FileOf(entry.workId.value) == entry.fileName.value) return true;
  const bool written = AppendLine(SavedIndexPath(folder_), line);
  owners_[NameKey(entry.fileName).value] = entry.workId.value;
  files_[entry.workId.value] = std::move(entry.fileName.value);
  return written;
}

bool HoldsSavedWork(const SavedIndex& index, const Utf8& workId) {
  const std::optional<std::filesystem::path> saved = index.SavedFile(workId);
  return saved && FileSize(*saved) >= 1;
}

}  // namespace quorrin
