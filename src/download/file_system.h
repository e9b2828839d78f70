// The few file-system operations the downloads need; the one place where they
// meet the platform. Paths are in the system's own form throughout.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorrin {

// True when a file or folder of exactly that name exists.
bool PathExists(const std::filesystem::path& path);
// Creates the last level of `path`; false when it could not.
bool MakeFolder(const std::filesystem::path& path);
// The size of the regular file at `path`; -1 when there is none.
long long FileSize(const std::filesystem::path& path);
// Removes the file at `path`, if any.
void RemoveFile(const std::filesystem::path& path);
// False when an entry other than a plain file is at `path` (a folder, a
// symbolic link, a device), which a download must never write through or
// replace; true when there is a plain file or nothing that can be seen.
bool IsReplaceable(const std::filesystem::path& path);

// Up to `maxBytes` of the plain file at `path`; empty when there is none,
// or a link, a folder, a pipe or a device stands there (nothing that could
// hang or lead elsewhere is opened).
std::string ReadPlainFile(const std::filesystem::path& path, size_t maxBytes);
// Appends `bytes` to the plain file at `path` in one write, creating it
// (hidden) when absent; false when it could not, or something other than a
// plain file stands there.
bool AppendToPlainFile(const std::filesystem::path& path, std::string_view bytes);

#ifdef _WIN32
// A path as the W functions take it: a long absolute one (past MAX_PATH) in
// the "\\?\" form, made plain (backslashes, no "." or ".."); others as they are.
std::wstring NativePath(const std::filesystem::path& path);
#endif

// A file written under a hidden temporary name and moved onto its real name
// only when complete. Opening, moving and removing are separate steps, so
// that a download can put each one that changes the folder under its job's
// gate; the object itself only ever closes its handle.
class PartFile {
 public:
  PartFile() = default;
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Creates the temporary file, hidden. It must be new: an entry of that
  // name already there (a file, a folder, a link planted to point elsewhere)
  // makes it fail, and no link is ever followed.
  bool Open(const std::filesystem::path& path);
  bool Write(std::string_view bytes);
  // Empties the open file, so that a download starts again from its first byte.
  bool Truncate();
  // Closes the file; with `durable` its content reaches the disk first, for
  // a file that is about to replace one of the user's.
  bool Close(bool durable);
  // Moves the closed file onto `target`, replacing a plain file of that
  // name; fails when `target` is a folder or a link.
  bool MoveTo(const std::filesystem::path& target);
  // Closes and removes the temporary file.
  void Remove();

  const std::filesystem::path& path() const { return path_; }

 private:
  void CloseHandle();

#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
  std::filesystem::path path_;
};

}  // namespace quorrin
