// The download folder's record of the works saved in it: a hidden text file,
// one line per saved video, "<work ID>\t<file name>\n" in UTF-8, appended as
// each video takes its name. It lets "only new" decide by work, not by title.
//
// The file belongs to the folder, and anyone may have written it: a line that
// is damaged, or names anything but a plain file name, is ignored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webtext/text.h"

namespace quorrin {

// The index's name in the download folder.
inline constexpr std::string_view kSavedIndexName = ".quorrin-index";
// The index's path in `folder`.
std::filesystem::path SavedIndexPath(const std::filesystem::path& folder);
// The most of an index that is read; later lines are not looked at.
inline constexpr size_t kSavedIndexLimitBytes = 16 * 1024 * 1024;
// The longest work ID and line taken from the index.
inline constexpr size_t kMaxIndexedIdBytes = 64;

// One line of the index: the work's ID and its file's name (both UTF-8).
struct SavedEntry {
  Utf8 workId;
  Utf8 fileName;
};

// The line for `entry`, ending in "\n"; empty when the entry could not be
// read back (an ID or a name that the index does not take).
std::string IndexLine(const SavedEntry& entry);
// The entry a line holds (without its "\n"); nothing for a damaged line or
// one whose name is not a plain name of a file inside the folder.
std::optional<SavedEntry> ParseIndexLine(std::string_view line);

// The index of one folder, read once; thread-safe. It holds only the lines
// that count, packed: each line's ID, name and (when it differs from the
// name) the name's case-folded key in blocks of text, and two sorted tables
// of line numbers, by ID and by key (the last line of an ID or a key wins).
// That is about two to three times the bytes of the lines, whatever their
// number.
class SavedIndex {
 public:
  // Reads the index of `folder`; an absent or unreadable one is empty.
  explicit SavedIndex(const std::filesystem::path& folder);

  // Where the work's video was saved last, when recorded.
  std::optional<std::filesystem::path> SavedFile(const Utf8& workId) const;
  // True when the last record of `path`'s name (compared as the folder
  // compares names) belongs to a work other than `workId`.
  bool HeldByOtherWork(const std::filesystem::path& path, const Utf8& workId) const;
  // Appends the record of a saved video to the file and to this index,
  // unless the index holds that very record already, or cannot hold it (no
  // work ID); false when the file could not be written (the video stays
  // saved).
  bool Record(const Utf8& workId, const std::filesystem::path& saved);

 private:
  // Lines of text never straddle blocks, and blocks never move.
  static constexpr size_t kBlockBytes = 1024 * 1024;
  struct Line {
    uint32_t at = 0;  // in blocks_, counted across them: the ID, the name, the key
    uint16_t idBytes = 0, nameBytes = 0, keyBytes = 0;
  };
  std::string_view Id(uint32_t line) const;
  std::string_view Name(uint32_t line) const;
  std::string_view Key(uint32_t line) const;
  void Read(std::string_view line);
  // The name of the work's last record, when there is one.
  std::optional<std::string> FileOf(const std::string& workId) const;
  std::optional<std::string> OwnerOf(const std::string& key) const;

  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  std::vector<std::string> blocks_;
  std::vector<Line> lines_;
  std::vector<uint32_t> byId_, byKey_;
  // Records of this run, looked at before the lines read.
  std::map<std::string, std::string> files_;   // work ID -> file name
  std::map<std::string, std::string> owners_;  // key of a file name -> work ID
};

// Whether the folder holds `workId`'s video as its index records it: the file
// of the work's last record is there and not empty, as "only new" asks.
bool HoldsSavedWork(const SavedIndex& index, const Utf8& workId);

}  // namespace quorrin
