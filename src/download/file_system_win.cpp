// The downloads' file operations on Windows: UTF-16 paths and the W functions
// only, so that no name passes through the ANSI code page.
#include <windows.h>

#include <algorithm>
#include <limits>

#include "download/file_system.h"

namespace quorrin {

// A path as the W functions take it. A long absolute one (a deep download
// folder, a long title) gets the "\\?\" form, which lifts the old limit of
// MAX_PATH characters; that form takes no "/" and no "." or "..", so the path
// is made plain first.
std::wstring NativePath(const std::filesystem::path& path) {
  const std::wstring w = path.native();
  constexpr size_t kRoomForAName = 12;  // CreateDirectoryW keeps room for an 8.3 name
  if (w.size() < MAX_PATH - kRoomForAName || w.rfind(L"\\\\?\\", 0) == 0) return w;
  // A UNC name (\\server\share) is absolute too, which the library's test
  // misses; its leading pair is kept apart, since making the path plain would
  // fold it into one.
  const bool unc = w.rfind(L"\\\\", 0) == 0 || w.rfind(L"//", 0) == 0;
  if (!unc && !path.is_absolute()) return w;
  const std::filesystem::path rest = unc ? std::filesystem::path(w.substr(2)) : path;
  return (unc ? L"\\\\?\\UNC\\" : L"\\\\?\\") + rest.lexically_normal().make_preferred().native();
}

namespace {

std::wstring Native(const std::filesystem::path& path) {
  return NativePath(path);
}

}  // namespace

std::filesystem::path ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  // A path holds at most 32767 units; the buffer doubles up to that.
  for (int tries = 0; tries < 8; ++tries) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return std::filesystem::path(path).parent_path();
    }
    path.resize(path.size() * 2);
  }
  return {};
}

bool PathExists(const std::filesystem::path& path) {
  return !path.empty() && GetFileAttributesW(Native(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool MakeFolder(const std::filesystem::path& path) {
  return !path.empty() && CreateDirectoryW(Native(path).c_str(), nullptr);
}

long long FileSize(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (path.empty() || !GetFileAttributesExW(Native(path).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return -1;
  }
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void RemoveFile(const std::filesystem::path& path) {
  if (!path.empty()) DeleteFileW(Native(path).c_str());
}

bool IsReplaceable(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(Native(path).c_str());
  // Where nothing can be looked at, the write that follows fails on its own.
  return attributes == INVALID_FILE_ATTRIBUTES ||
         !(attributes &
           (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

namespace {

// Opens the plain file of one name at `path`, never through a link; null
// when something else stands there.
HANDLE OpenPlain(const std::filesystem::path& path, DWORD access, DWORD creation) {
  HANDLE h = CreateFileW(Native(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         creation, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      info.nNumberOfLinks != 1) {
    ::CloseHandle(h);
    return nullptr;
  }
  return h;
}

bool WriteAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk =
        static_cast<DWORD>(std::min<size_t>(bytes.size(), std::numeric_limits<DWORD>::max() / 2));
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

bool ReadPlainFile(const std::filesystem::path& path, size_t maxBytes,
                   const std::function<void(std::string_view piece)>& piece) {
  HANDLE h = OpenPlain(path, GENERIC_READ, OPEN_EXISTING);
  if (!h) return false;
  char buffer[64 * 1024];
  for (size_t total = 0; total < maxBytes;) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min(sizeof buffer, maxBytes - total));
    if (!ReadFile(h, buffer, want, &n, nullptr) || n == 0) break;
    total += n;
    piece(std::string_view(buffer, n));
  }
  ::CloseHandle(h);
  return true;
}

// Created with the hidden attribute; an existing file keeps its own.
bool AppendLine(const std::filesystem::path& path, std::string_view line) {
  // Reading its attributes lets OpenPlain see what the handle is; reading
  // data, its last byte.
  HANDLE h = OpenPlain(path, FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES, OPEN_ALWAYS);
  if (!h) return false;
  LARGE_INTEGER size{};
  char last = '\n';
  bool ok = GetFileSizeEx(h, &size);
  if (ok && size.QuadPart > 0) {
    OVERLAPPED at{};
    const unsigned long long offset = static_cast<unsigned long long>(size.QuadPart - 1);
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    ok = ReadFile(h, &last, 1, &n, &at) && n == 1;
  }
  if (ok) ok = WriteAll(h, RecordAfter(last, line));
  return ::CloseHandle(h) && ok;
}

void ForEachEntry(const std::filesystem::path& folder, size_t maxEntries,
                  const std::function<void(const std::filesystem::path& name)>& visit) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(Native(folder / L"*").c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return;
  size_t n = 0;
  do {
    const std::wstring name(data.cFileName);
    if (name != L"." && name != L"..") visit(std::filesystem::path(name));
  } while (++n < maxEntries && FindNextFileW(find, &data));
  FindClose(find);
}

FolderLock::~FolderLock() {
  Release();
}

// The range locked lies far past any data, so that the holder's own reads
// and appends through other handles are not refused by it.
constexpr DWORD kLockedRangeHigh = 0x40000000;

FolderLock::Outcome FolderLock::TryTake(const std::filesystem::path& file) {
  Release();
  HANDLE h = OpenPlain(file, GENERIC_READ, OPEN_ALWAYS);
  if (!h) return kUnavailable;
  OVERLAPPED at{};
  at.OffsetHigh = kLockedRangeHigh;
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const bool busy = GetLastError() == ERROR_LOCK_VIOLATION;
    ::CloseHandle(h);
    return busy ? kBusy : kUnavailable;
  }
  handle_ = h;
  path_ = file;
  return kTaken;
}

// Closing the handle lets the lock go. A file the lock made and nothing
// filled goes then, unless someone opened it meanwhile: no one opens it
// sharing its deletion, so it cannot go under another job.
void FolderLock::Release() {
  if (!handle_) return;
  LARGE_INTEGER size{};
  const bool empty = GetFileSizeEx(static_cast<HANDLE>(handle_), &size) && size.QuadPart == 0;
  ::CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  if (empty) DeleteFileW(Native(path_).c_str());
}

PartFile::~PartFile() {
  CloseHandle();
}

void PartFile::CloseHandle() {
  if (handle_) ::CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
}

// Hidden by its attribute. Others may delete it while it is open (a stop
// removes it from another thread); it then goes when the handle closes.
// CREATE_NEW fails on any entry of that name, a link included, so nothing
// that was there is ever opened.
bool PartFile::Open(const std::filesystem::path& path) {
  CloseHandle();
  path_ = path;
  HANDLE h =
      CreateFileW(Native(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = h;
  return true;
}

bool PartFile::Write(std::string_view bytes) {
  if (!handle_) return false;
  while (!bytes.empty()) {
    const DWORD chunk =
        static_cast<DWORD>(std::min<size_t>(bytes.size(), std::numeric_limits<DWORD>::max() / 2));
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(handle_), bytes.data(), chunk, &written, nullptr) ||
        written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

bool PartFile::Truncate() {
  if (!handle_) return false;
  const HANDLE h = static_cast<HANDLE>(handle_);
  LARGE_INTEGER zero{};
  return SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) && SetEndOfFile(h);
}

bool PartFile::Close(bool durable) {
  if (!handle_) return false;
  const bool flushed = !durable || FlushFileBuffers(static_cast<HANDLE>(handle_));
  const bool closed = ::CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  return flushed && closed;
}

// The finished file loses its hidden attribute before it takes the real name,
// so the user's file is never hidden; the move replaces a file of that name
// and returns only when it is on the disk. A link or folder of the target's
// name is left as it is.
bool PartFile::MoveTo(const std::filesystem::path& target) {
  if (handle_ || path_.empty() || !IsReplaceable(target)) return false;
  if (!SetFileAttributesW(Native(path_).c_str(), FILE_ATTRIBUTE_NORMAL)) return false;
  return MoveFileExW(Native(path_).c_str(), Native(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

void PartFile::Remove() {
  CloseHandle();
  RemoveFile(path_);
}

}  // namespace quorrin
