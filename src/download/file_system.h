// The few file-system operations the downloads need; the one place where they
// meet the platform. Paths are in the system's own form throughout.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace quorrin {

// The folder of the running program's file; empty when it cannot be told.
std::filesystem::path ProgramFolder();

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

// Hands the plain file at `path` to `piece` a piece at a time, at most
// `maxBytes` in all; false, handing nothing, when there is none, or a link,
// a folder, a pipe, a device or a file with more than one name (a hard link
// to a file elsewhere) stands there: nothing that could hang or lead
// elsewhere is opened.
bool ReadPlainFile(const std::filesystem::path& path, size_t maxBytes,
                   const std::function<void(std::string_view piece)>& piece);
// Appends `line` (ending in "\n") to the plain file of one name at `path` in
// one write, creating it (hidden) when absent. A file whose last byte is not
// a line end (a record cut by a crash) gets one first, in the same write, so
// that no record is ever glued to a cut one. False when it could not, or
// something else stands there (as for ReadPlainFile).
bool AppendLine(const std::filesystem::path& path, std::string_view line);
// The bytes AppendLine writes after a file whose last byte is `last`: the
// line, with a line end in front when the file's last line was cut (a crash
// in the middle of an append), so that it is ended in the same write.
inline std::string RecordAfter(char last, std::string_view line) {
  std::string out;
  out.reserve(line.size() + 1);
  if (last != '\n') out.push_back('\n');
  out.append(line);
  return out;
}

// Calls `visit` with the name of each entry of `folder`, at most `maxEntries`
// of them (a folder can hold any number).
void ForEachEntry(const std::filesystem::path& folder, size_t maxEntries,
                  const std::function<void(const std::filesystem::path& name)>& visit);

// The lock that makes a program's job the one writer of a download folder:
// a plain file of the folder (its index), created hidden when absent and
// held open with an exclusive lock (flock, or LockFileEx on a range past any
// data on Windows, so reading and appending it stay open to its holder). The
// system lets it go when the program ends in any way, so a killed run never
// leaves the folder locked.
class FolderLock {
 public:
  enum Outcome {
    kTaken,
    kBusy,         // another job holds it, in this program or another
    kUnavailable,  // no lock can be made there (no such folder, not a plain file)
  };
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Tries once to take the lock held on `file`.
  Outcome TryTake(const std::filesystem::path& file);
  // Lets the lock go; a file it made that is still empty is removed.
  void Release();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
  std::filesystem::path path_;
};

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
