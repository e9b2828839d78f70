// The folder's index of saved works: its lines, its records after a crash,
// and which record counts.
#include <gtest/gtest.h>

#include <string>

#include "download/saved_index.h"
#include "support/download_fixture.h"

namespace quorrin {
namespace {

using test::IndexText;
using TempFolder = test::DownloadTempFolder;

TEST(SavedIndex, ALineCountsOnlyWithAnIdAndAPlainNameInsideTheFolder) {
  const struct {
    std::string line;
    bool taken;
  } cases[] = {
      {"1\tsong.mp4", true},
      {"1\tsong.mp4\r", true},
      {"1\t../song.mp4", false},
      {"1\t/etc/passwd", false},
      {"1\tsub/song.mp4", false},
      {"1\tsub\\song.mp4", false},
      {"1\tC:song.mp4", false},
      {"1\t..", false},
      {"1\tCON", false},
      {"1\t", false},
      {"\tsong.mp4", false},
      {"1 2\tsong.mp4", false},
      {"1\tsong.mp4 ", false},
      {"song.mp4", false},
      {"1\t" + std::string(300, 'a'), false},
      {std::string(65, '1') + "\tsong.mp4", false},
      {"1\t\xff\xfe.mp4", false},
      {"1\t.quorrin-index", false},
      {"1\tso\tng.mp4", false},
      // Strict UTF-8: overlong forms, a surrogate, past U+10FFFF; C1 controls.
      {"1\t\xC0\xAF.mp4", false},
      {"1\t\xE0\x80\xAF.mp4", false},
      {"1\t\xED\xA0\x80.mp4", false},
      {"1\t\xF4\x90\x80\x80.mp4", false},
      {"1\t\xC2\x85.mp4", false},
      {"1\xC2\x9B\tsong.mp4", false},
      {"1\t\xF0\x9F\x8E\xB5.mp4", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ParseIndexLine(c.line).has_value(), c.taken);
  }
  EXPECT_EQ(IndexLine({"7"_u8, "歌 (7).mp4"_u8}), "7\t歌 (7).mp4\n");
  EXPECT_EQ(IndexLine({"7"_u8, "../歌.mp4"_u8}), "");
}

// After a crash in the middle of an append, the next record is never glued
// to the cut line: cut inside the ID, a glued line would name a work that
// does not exist and take the new file.
TEST(SavedIndex, ARecordAfterACutLineStandsOnItsOwnLine) {
  const std::string cuts[] = {"1\t歌1.mp4\n20", "1\t歌1.mp4\n2002\t歌", "1\t歌1.mp4"};
  for (const std::string& cut : cuts) {
    SCOPED_TRACE(cut);
    TempFolder folder;
    folder.Write(std::string(kSavedIndexName), cut);
    SavedIndex index(folder.path);
    ASSERT_TRUE(index.Record("3003"_u8, folder.path / "x.mp4"));
    EXPECT_EQ(IndexText(folder), cut + "\n3003\tx.mp4\n");
    const SavedIndex again(folder.path);
    EXPECT_EQ(again.SavedFile("3003"_u8), folder.path / "x.mp4");
    EXPECT_FALSE(again.SavedFile("203003"_u8));
    EXPECT_FALSE(again.HeldByOtherWork(folder.path / "x.mp4", "3003"_u8));
  }
}

TEST(SavedIndex, TheLastRecordOfAWorkOrANameCounts) {
  TempFolder folder;
  folder.Write(std::string(kSavedIndexName),
               "1\ta.mp4\n2\tSong.mp4\n1\tb.mp4\n" + std::string(400, 'x') + "\n3\tsong.MP4\n");
  const SavedIndex index(folder.path);
  EXPECT_EQ(index.SavedFile("1"_u8), folder.path / "b.mp4");
  EXPECT_EQ(index.SavedFile("2"_u8), folder.path / "Song.mp4");
  EXPECT_TRUE(index.HeldByOtherWork(folder.path / "SONG.mp4", "2"_u8));  // 3's now
  EXPECT_FALSE(index.HeldByOtherWork(folder.path / "SONG.mp4", "3"_u8));
  EXPECT_TRUE(index.HeldByOtherWork(folder.path / "a.mp4", "2"_u8));
  EXPECT_FALSE(index.SavedFile("4"_u8));
}

}  // namespace
}  // namespace quorrin
