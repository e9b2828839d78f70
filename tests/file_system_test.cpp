// The file system as the downloads use it: part files and long paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "download/file_system.h"
#include "support/download_fixture.h"

namespace quorrin {
namespace {

namespace fs = std::filesystem;
using TempFolder = test::DownloadTempFolder;

// A part file is only ever created new: whatever stands at its name (a
// file, a folder, a link planted to point elsewhere) makes Open fail, and the
// entry and what it points at stay as they were.
TEST(PartFile, OpensOnlyANewEntryAndNeverFollowsALink) {
  TempFolder folder, elsewhere;
  elsewhere.Write("victim", "keep me");
  folder.Write(".file.part", "old");
  fs::create_directory(folder.path / ".folder.part");
  std::vector<std::string> taken = {".file.part", ".folder.part"};
#ifndef _WIN32
  fs::create_symlink(elsewhere.path / "victim", folder.path / ".link.part");
  fs::create_symlink(elsewhere.path / "absent", folder.path / ".dangling.part");
  taken.insert(taken.end(), {".link.part", ".dangling.part"});
#endif
  for (const auto& name : taken) {
    PartFile part;
    EXPECT_FALSE(part.Open(folder.path / name)) << name;
    EXPECT_FALSE(part.Write("video")) << name;
  }
  EXPECT_EQ(folder.Read(".file.part"), "old");
  EXPECT_EQ(elsewhere.Read("victim"), "keep me");
  EXPECT_EQ(elsewhere.Names(), std::vector<std::string>{"victim"});
  PartFile part;
  ASSERT_TRUE(part.Open(folder.path / ".new.part"));
  EXPECT_TRUE(part.Write("video"));
  EXPECT_TRUE(part.Close(false));
  EXPECT_TRUE(part.MoveTo(folder.path / "new.mp4"));
  EXPECT_EQ(folder.Read("new.mp4"), "video");
}

#ifdef _WIN32
// Wine takes any length, so the form itself is checked: real Windows refuses
// a plain path past MAX_PATH.
TEST(NativePath, LongPathsTakeTheLongForm) {
  const std::wstring deep(300, L'd');
  EXPECT_EQ(NativePath(L"C:\\short\\x.mp4"), L"C:\\short\\x.mp4");
  EXPECT_EQ(NativePath(L"C:/a/../" + deep), L"\\\\?\\C:\\" + deep);
  EXPECT_EQ(NativePath(L"\\\\server\\share\\" + deep), L"\\\\?\\UNC\\server\\share\\" + deep);
  EXPECT_EQ(NativePath(L"\\\\?\\C:\\" + deep), L"\\\\?\\C:\\" + deep);
  EXPECT_EQ(NativePath(L"relative\\" + deep), L"relative\\" + deep);
}
#endif

}  // namespace
}  // namespace quorrin
