// The download folder, made ready before any work: every missing level is
// created (as `mkdir -p` does) and a file is created and removed in it, so
// that a folder that cannot be used stops a command at once, named with the
// system's reason, instead of failing every row after the transfers.
#pragma once

#include <filesystem>
#include <optional>

#include "webtext/text.h"

namespace quorrin {

// Why a download folder cannot be used.
struct FolderProblem {
  enum Kind { kNoFolder, kCannotMake, kNotWritable } kind = kNoFolder;
  std::filesystem::path folder;  // the download folder as given
  Utf8 reason;                   // the system's words for the failure
};

// Creates every missing level of `folder` and checks that a new file can be
// made in it; nothing when it is ready.
std::optional<FolderProblem> PrepareDownloadFolder(const std::filesystem::path& folder);

// One line for the user: "无法创建下载目录 FOLDER：REASON" and the like.
Utf8 FolderProblemText(const FolderProblem& problem);

// The folder a window takes for what the user typed: "~" and "~/..." from
// the home folder, a relative name inside the home folder, an absolute one
// as it is. An empty text stays empty.
std::filesystem::path WindowDownloadFolder(const std::filesystem::path& typed,
                                           const std::filesystem::path& home);

// The user's home folder ($HOME, or the account's; %USERPROFILE% on Windows).
std::filesystem::path HomeFolder();

// The system's words for the last failed file-system call of this thread,
// and that call's code (errno, or GetLastError on Windows).
int LastSystemError();
Utf8 SystemErrorText(int code);

// A row's file that could not be written: "无法保存文件：" and the
// system's words for `error`; the bare words when no call gave a code.
Utf8 CannotSaveText(int error);

// The two calls the preparation makes, one folder level and a test file;
// each gives 0 or the system's error code. Creating a folder that already
// exists as a folder gives 0.
int MakeFolderLevel(const std::filesystem::path& folder);
int ProbeWritable(const std::filesystem::path& folder);

}  // namespace quorrin
