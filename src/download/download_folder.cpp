#include "download/download_folder.h"

#include <vector>

#include "webtext/path_text.h"

namespace quorrin {

std::optional<FolderProblem> PrepareDownloadFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return FolderProblem{FolderProblem::kNoFolder, folder, {}};
  // The levels below the root from the top down, each created when missing;
  // one that is a folder already (also one made meanwhile) is taken as it is.
  std::vector<std::filesystem::path> levels;
  for (std::filesystem::path p = folder; !p.relative_path().empty(); p = p.parent_path())
    levels.push_back(p);
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    if (const int error = MakeFolderLevel(*level); error != 0)
      return FolderProblem{FolderProblem::kCannotMake, folder, SystemErrorText(error)};
  }
  if (const int error = ProbeWritable(folder); error != 0)
    return FolderProblem{FolderProblem::kNotWritable, folder, SystemErrorText(error)};
  return std::nullopt;
}

Utf8 FolderProblemText(const FolderProblem& problem) {
  const Utf8 folder = PathToUtf8(problem.folder);
  switch (problem.kind) {
    case FolderProblem::kNoFolder:
      return "请先填写下载目录"_u8;
    case FolderProblem::kCannotMake:
      return "无法创建下载目录 "_u8 + folder + "："_u8 + problem.reason;
    case FolderProblem::kNotWritable:
      return "下载目录无法写入 "_u8 + folder + "："_u8 + problem.reason;
  }
  return Utf8();
}

Utf8 CannotSaveText(int error) {
  return error == 0 ? "无法保存文件"_u8 : "无法保存文件："_u8 + SystemErrorText(error);
}

std::filesystem::path WindowDownloadFolder(const std::filesystem::path& typed,
                                           const std::filesystem::path& home) {
  if (typed.empty() || typed.is_absolute()) return typed;
  const Utf8 text = PathToUtf8(typed);
  if (text.value == "~") return home;
  if (text.value.rfind("~/", 0) == 0 || text.value.rfind("~\\", 0) == 0)
    return home / PathFromUtf8(Utf8(text.value.substr(2)));
#ifdef _WIN32
  // "\x" and "D:x" are tied to a drive; only names without one go home.
  if (typed.has_root_directory() || typed.has_root_name()) return typed;
#endif
  return home / typed;
}

}  // namespace quorrin
