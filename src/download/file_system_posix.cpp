#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "download/file_system.h"

namespace quorrin {

std::filesystem::path ProgramFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
}

bool PathExists(const std::filesystem::path& path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool MakeFolder(const std::filesystem::path& path) {
  return !path.empty() && mkdir(path.c_str(), 0777) == 0;
}

long long FileSize(const std::filesystem::path& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

void RemoveFile(const std::filesystem::path& path) {
  if (!path.empty()) unlink(path.c_str());
}

bool IsReplaceable(const std::filesystem::path& path) {
  struct stat st;
  // Where nothing can be looked at, the write that follows fails on its own.
  return lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

namespace {

// Opens the plain file of one name at `path` without following a link or
// waiting on a pipe; -1 when something else stands there.
int OpenPlain(const std::filesystem::path& path, int flags) {
  const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool ReadPlainFile(const std::filesystem::path& path, size_t maxBytes,
                   const std::function<void(std::string_view piece)>& piece) {
  const int fd = OpenPlain(path, O_RDONLY);
  if (fd < 0) return false;
  char buffer[64 * 1024];
  for (size_t total = 0; total < maxBytes;) {
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, maxBytes - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<size_t>(n);
    piece(std::string_view(buffer, static_cast<size_t>(n)));
  }
  close(fd);
  return true;
}

// Hidden here means a name that begins with a dot, which the caller gives.
bool AppendLine(const std::filesystem::path& path, std::string_view line) {
  const int fd = OpenPlain(path, O_RDWR | O_CREAT | O_APPEND);
  if (fd < 0) return false;
  struct stat st;
  char last = '\n';
  bool ok = fstat(fd, &st) == 0 && (st.st_size == 0 || pread(fd, &last, 1, st.st_size - 1) == 1);
  if (ok) ok = WriteAll(fd, RecordAfter(last, line));
  return close(fd) == 0 && ok;
}

void ForEachEntry(const std::filesystem::path& folder, size_t maxEntries,
                  const std::function<void(const std::filesystem::path& name)>& visit) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  for (size_t n = 0; n < maxEntries; ++n) {
    const dirent* entry = readdir(dir);
    if (!entry) break;
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") visit(std::filesystem::path(std::string(name)));
  }
  closedir(dir);
}

FolderLock::~FolderLock() {
  Release();
}

// A lock counts only while its file is the one at the name: a holder that
// leaves an empty index behind removes it (see Release), and whoever was
// waiting on that file then holds the lock of a name that is gone.
FolderLock::Outcome FolderLock::TryTake(const std::filesystem::path& file) {
  Release();
  const int fd = OpenPlain(file, O_RDONLY | O_CREAT);
  if (fd < 0) return kUnavailable;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    close(fd);
    return busy ? kBusy : kUnavailable;
  }
  struct stat held, named;
  if (fstat(fd, &held) != 0 || lstat(file.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
      held.st_dev != named.st_dev) {
    close(fd);
    return kBusy;  // removed a moment ago; the next try takes the new one
  }
  fd_ = fd;
  path_ = file;
  return kTaken;
}

// A file the lock made and nothing filled goes, before the lock does, so a
// job that saved nothing leaves nothing in the folder.
void FolderLock::Release() {
  if (fd_ < 0) return;
  struct stat st;
  if (fstat(fd_, &st) == 0 && st.st_size == 0) unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
}

PartFile::~PartFile() {
  CloseHandle();
}

void PartFile::CloseHandle() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// Hidden here means a name that begins with a dot, which the caller gives.
bool PartFile::Open(const std::filesystem::path& path) {
  CloseHandle();
  path_ = path;
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

bool PartFile::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  while (!bytes.empty()) {
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool PartFile::Truncate() {
  return fd_ >= 0 && ftruncate(fd_, 0) == 0 && lseek(fd_, 0, SEEK_SET) == 0;
}

bool PartFile::Close(bool durable) {
  if (fd_ < 0) return false;
  const bool synced = !durable || fdatasync(fd_) == 0;
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  return synced && closed;
}

// rename() replaces the name itself and never follows a link at the target;
// the check keeps a link or a folder of the target's name as it is.
bool PartFile::MoveTo(const std::filesystem::path& target) {
  return fd_ < 0 && !path_.empty() && IsReplaceable(target) &&
         rename(path_.c_str(), target.c_str()) == 0;
}

void PartFile::Remove() {
  CloseHandle();
  RemoveFile(path_);
}

}  // namespace quorrin
