// The download folder's system calls on POSIX systems.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "download/download_folder.h"

namespace quorrin {
namespace {

// stat follows symbolic links, so a link to a folder counts as a folder.
bool IsFolder(const std::filesystem::path& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int MakeFolderLevel(const std::filesystem::path& folder) {
  if (IsFolder(folder)) return 0;
  if (mkdir(folder.c_str(), 0777) == 0) return 0;
  const int error = errno;
  // EEXIST can mean a folder made meanwhile, which is accepted, or a file of that name, whose
  // error is returned.
  return error == EEXIST && IsFolder(folder) ? 0 : error;
}

int ProbeWritable(const std::filesystem::path& folder) {
  std::random_device random;
  const std::filesystem::path probe =
      folder / (".quorrin-probe-" + std::to_string(random()) + ".tmp");
  // The random name and O_EXCL make the probe a new file, never one already there, and O_NOFOLLOW
  // refuses a symbolic link in its place. The result is open's errno.
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  close(fd);
  unlink(probe.c_str());
  return 0;
}

std::filesystem::path HomeFolder() {
  // An empty HOME counts as unset. With no account entry either, the path is empty.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) return user->pw_dir;
  return {};
}

int LastSystemError() {
  return errno;
}

Utf8 SystemErrorText(int code) {
  char buffer[256];
  // The GNU strerror_r gives its text, which may not be the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return Utf8(std::string(text));
}

}  // namespace quorrin
