// The download folder: made with every level, or told why not; and the
// folder a window takes for what the user typed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "download/download_folder.h"
#include "support/download_fixture.h"
#ifndef _WIN32
#include "support/read_only_folder.h"
#endif
#include "webtext/path_text.h"

namespace quorrin {
namespace {

namespace fs = std::filesystem;
using TempFolder = test::DownloadTempFolder;

// Every missing level is made, as mkdir -p does; a folder that cannot be
// made or written is told with the system's reason.
TEST(PrepareDownloadFolder, MakesEveryLevelOrTellsWhy) {
  TempFolder root;
  std::ofstream(root.path / "file") << "x";
  const struct {
    fs::path folder;
    std::optional<FolderProblem::Kind> problem;
  } cases[] = {
      {root.path / "shenqu", std::nullopt},
      {root.path / "missing" / "deeper" / "shenqu", std::nullopt},
      {root.path / "shenqu", std::nullopt},  // there already
      {"", FolderProblem::kNoFolder},
      {root.path / "file", FolderProblem::kCannotMake},
      {root.path / "file" / "shenqu", FolderProblem::kCannotMake},
  };
  for (const auto& c : cases) {
    const std::optional<FolderProblem> problem = PrepareDownloadFolder(c.folder);
    ASSERT_EQ(problem.has_value(), c.problem.has_value()) << c.folder;
    if (!problem) {
      EXPECT_TRUE(fs::is_directory(c.folder)) << c.folder;
      EXPECT_EQ(fs::is_empty(c.folder), true) << "the test file stays: " << c.folder;
      continue;
    }
    EXPECT_EQ(problem->kind, *c.problem) << c.folder;
    EXPECT_EQ(problem->folder, c.folder);
    if (problem->kind != FolderProblem::kNoFolder) {
      EXPECT_FALSE(problem->reason.empty()) << c.folder;
      EXPECT_EQ(FolderProblemText(*problem),
                "无法创建下载目录 "_u8 + PathToUtf8(c.folder) + "："_u8 + problem->reason);
    }
  }
  EXPECT_TRUE(fs::is_regular_file(root.path / "file"));
}

#ifndef _WIN32
TEST(PrepareDownloadFolder, AFolderThatCannotBeWrittenIsTold) {
  TempFolder root;
  test::ReadOnlyFolder locked(root.path / "locked");
  if (!locked.Holds()) GTEST_SKIP() << "this file system cannot make a folder read-only for root";
  const std::optional<FolderProblem> there = PrepareDownloadFolder(locked.path());
  ASSERT_TRUE(there.has_value());
  EXPECT_EQ(there->kind, FolderProblem::kNotWritable);
  EXPECT_TRUE(FolderProblemText(*there).value.starts_with("下载目录无法写入 "));
  const std::optional<FolderProblem> below = PrepareDownloadFolder(locked.path() / "a" / "b");
  ASSERT_TRUE(below.has_value());
  EXPECT_EQ(below->kind, FolderProblem::kCannotMake);
  EXPECT_FALSE(fs::exists(locked.path() / "a"));
}
#endif

// What a window takes for the folder the user typed.
TEST(WindowDownloadFolder, TakesRelativeNamesAndTildeFromHome) {
  const fs::path home = fs::path("/home/u");
  EXPECT_EQ(WindowDownloadFolder("~", home), home);
  const fs::path songs = PathFromUtf8("神曲"_u8);
  EXPECT_EQ(WindowDownloadFolder(PathFromUtf8("~/神曲/日榜"_u8), home),
            home / PathFromUtf8("神曲/日榜"_u8));
  EXPECT_EQ(WindowDownloadFolder(songs, home), home / songs);
  EXPECT_EQ(WindowDownloadFolder("", home), fs::path());
  EXPECT_EQ(WindowDownloadFolder(home / "x", home), home / "x");
  EXPECT_EQ(WindowDownloadFolder("~other/x", home), home / "~other/x");
}

}  // namespace
}  // namespace quorrin
