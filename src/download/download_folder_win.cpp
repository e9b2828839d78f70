// The download folder's system calls on Windows, on the W functions.
#include <windows.h>

#include <cstdlib>
#include <random>
#include <string>

#include "download/download_folder.h"
#include "download/file_system.h"
#include "webtext/path_text.h"

namespace quorrin {
namespace {

bool IsFolder(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(NativePath(path).c_str());
  // INVALID_FILE_ATTRIBUTES covers a path for which the call failed, such as one that does not
  // exist.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int MakeFolderLevel(const std::filesystem::path& folder) {
  if (IsFolder(folder)) return 0;
  if (CreateDirectoryW(NativePath(folder).c_str(), nullptr)) return 0;
  const DWORD error = GetLastError();
  // An existing name is accepted only when it is a folder; a file of that name returns the error.
  return error == ERROR_ALREADY_EXISTS && IsFolder(folder) ? 0 : static_cast<int>(error);
}

int ProbeWritable(const std::filesystem::path& folder) {
  std::random_device random;
  const std::filesystem::path probe =
      folder / (L".quorrin-probe-" + std::to_wstring(random()) + L".tmp");
  // CREATE_NEW fails rather than open an existing file, and FILE_FLAG_DELETE_ON_CLOSE removes the
  // probe at CloseHandle, so no separate delete is needed.
  HANDLE h = CreateFileW(NativePath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  CloseHandle(h);
  return 0;
}

std::filesystem::path HomeFolder() {
  if (const wchar_t* profile = _wgetenv(L"USERPROFILE"); profile && *profile) return profile;
  const wchar_t* drive = _wgetenv(L"HOMEDRIVE");
  const wchar_t* path = _wgetenv(L"HOMEPATH");
  // HOMEDRIVE and HOMEPATH are joined as they are, as in "C:" followed by "\Users\someone".
  if (drive && path) return std::wstring(drive) + path;
  return {};
}

int LastSystemError() {
  return static_cast<int>(GetLastError());
}

Utf8 SystemErrorText(int code) {
  wchar_t* text = nullptr;
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the call allocate the text and store its address through
  // the argument, hence the pointer cast and the LocalFree below.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = length > 0 && text ? std::wstring(text, length) : std::wstring();
  if (text) LocalFree(text);
  // The system's sentence ends in a full stop and a line break.
  while (!words.empty() &&
         (words.back() == L'\r' || words.back() == L'\n' || words.back() == L' ' ||
          words.back() == L'.' || words.back() == L'\x3002'))
    words.pop_back();
  // A code the system has no words for still yields a line, such as "error 12345".
  if (words.empty()) words = L"error " + std::to_wstring(code);
  return PathToUtf8(std::filesystem::path(words));
}

}  // namespace quorrin
