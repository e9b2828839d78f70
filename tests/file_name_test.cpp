// The names videos are saved under: a title made a safe file name, and the
// names a job gives its rows, unique as a folder that ignores case compares them.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "download/download_job.h"
#include "download/file_name.h"
#include "support/download_fixture.h"
#include "support/local_text.h"
#include "webtext/path_text.h"

namespace quorrin {
namespace {

namespace fs = std::filesystem;
using test::DownloadFixture;
using test::L;
using test::Quick;
using test::Video;

// Seeded random titles from pieces that collide under case folding, device
// names, forbidden and long characters: every name stays in the folder,
// within the length, free of device names, and unique as a folder that
// ignores case compares names.
TEST(TargetPath, RandomTitlesGiveNamesUniqueIgnoringCase) {
  const char* pieces[] = {"a",   "A",  "ß",  "ẞ",       "Σ",   "σ",    "ς",    "K",  "k",  "CON",
                          "con", "in", "$",  "CONOUT$", "COM", "lpt",  "¹",    "³",  "1",  ".",
                          " ",   "/",  "\\", ":",       "*",   "\x01", "\x7f", "神", "曲", "😀",
                          "..",  "Ǆ",  "ǆ",  "İ",       "ı",   "Ω",    "Ω"};
  const fs::path folder = "/tmp/dl";
  std::mt19937 random(20261212);
  for (int round = 0; round < 20; ++round) {
    WrittenFiles written;
    std::set<std::string> keys;
    for (int row = 0; row < 200; ++row) {
      std::string title;
      const int count = static_cast<int>(random() % 8);
      const bool huge = random() % 16 == 0;
      for (int k = 0; k < (huge ? 120 : count); ++k) title += pieces[random() % std::size(pieces)];
      const std::string id = std::to_string(random() % 50);  // IDs repeat as well
      const fs::path path = TargetPath(folder, L(title), test::T(id), written);
      const std::string name = PathToUtf8(path.filename()).value;
      ASSERT_EQ(path.parent_path(), folder) << title;
      ASSERT_LE(name.size(), kMaxFileNameBytes) << title;
      ASSERT_GE(name.size(), 5u) << title;
      ASSERT_EQ(name.substr(name.size() - 4), ".mp4") << title;
      ASSERT_EQ(name.find_first_of("/\\:*?\"<>|\x01\x7f"), std::string::npos) << name;
      ASSERT_NE(name.front(), ' ') << name;
      std::string base = name.substr(0, name.find('.'));
      for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      while (!base.empty() && base.back() == ' ') base.pop_back();
      for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "COM1", "COM¹",
                                 "COM³", "LPT1", "LPT³"})
        ASSERT_NE(base, device) << name;
      ASSERT_TRUE(keys.insert(NameKey(Utf8(name)).value).second) << name;
      written.Insert(path);
    }
  }
}

TEST(NameKey, FoldsCaseAsUnicodeSimpleFoldingDoes) {
  const std::pair<const char*, const char*> cases[] = {{"Song", "song"},
                                                       {"ÀÉÎ", "àéî"},
                                                       {"ẞ", "ß"},
                                                       {"ΣΑΣ", "σασ"},
                                                       {"ς", "σ"},
                                                       {"K", "k"},
                                                       {"Ω", "ω"},
                                                       {"ǅ", "ǆ"},
                                                       {"Ǆ", "ǆ"},
                                                       {"ꭰ", "Ꭰ"},
                                                       {"𐐀", "𐐨"},
                                                       {"神曲", "神曲"},
                                                       {"\xff\xc3", "\xff\xc3"}};
  for (const auto& [name, key] : cases)
    EXPECT_EQ(NameKey(Utf8(std::string(name))).value, key) << name;
}

TEST(TargetPath, NamesStayWithinALengthAndUnique) {
  const fs::path folder = "/tmp/dl";
  const Text longId(std::string(248, 'a'));
  WrittenFiles written{folder / "T.mp4"};
  const fs::path first = TargetPath(folder, "T"_t, longId, written);
  EXPECT_EQ(first.filename().string().size(), 255u);
  EXPECT_EQ(first.filename().string().substr(0, 4), "T (a");
  written.Insert(first);
  const fs::path second = TargetPath(folder, "T"_t, longId, written);
  EXPECT_NE(second, first);
  EXPECT_LE(second.filename().string().size(), 255u);
  // A short ID keeps its whole tag.
  EXPECT_EQ(TargetPath(folder, "T"_t, "42"_t, written), folder / "T (42).mp4");
}

TEST(DownloadAll, HostileTitlesStayInTheFolder) {
  struct Case {
    std::string title;
    std::string file;
  };
  const std::string longTitle(300, 'a');
  std::string chinese;
  for (int i = 0; i < 100; ++i) chinese += "神";  // 300 bytes in UTF-8
  const Case cases[] = {
      {"../../x", ".._.._x.mp4"},
      {"/etc/passwd", "_etc_passwd.mp4"},
      {"a\\b", "a_b.mp4"},
      {"CON", "_CON.mp4"},
      {"nul.txt", "_nul.txt.mp4"},
      {"com1", "_com1.mp4"},
      {"  .", "77.mp4"},
      {"..", "77.mp4"},
      {"", "77.mp4"},
      {"a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h.mp4"},
      {"  歌名 . ", "歌名.mp4"},
      {"tab\there", "tab_here.mp4"},
      {longTitle, std::string(251, 'a') + ".mp4"},
      {"x" + chinese, "x" + chinese.substr(0, 249) + ".mp4"},  // 250 bytes: no split character
  };
  for (const auto& c : cases) {
    DownloadFixture f;
    f.server.Serve("/v.mp4", "video");
    f.AddRow(c.title, "77", f.server.Url("/v.mp4"));
    f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
    EXPECT_EQ(f.folder.Names(), std::vector<std::string>{c.file}) << c.title;
    EXPECT_LE(c.file.size(), 255u);
  }
}

TEST(DownloadAll, TwoRowsWithOneTitleKeepBothFiles) {
  DownloadFixture f;
  f.server.Serve("/a.mp4", "first");
  f.server.Serve("/b.mp4", "second");
  f.server.Serve("/c.mp4", "third");
  f.AddRow("同名", "11", f.server.Url("/a.mp4"));
  f.AddRow("同名", "22", f.server.Url("/b.mp4"));
  f.AddRow("同名", "22", f.server.Url("/c.mp4"));
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
  EXPECT_EQ(f.folder.Read("同名.mp4"), "first");
  EXPECT_EQ(f.folder.Read("同名 (22).mp4"), "second");
  EXPECT_EQ(f.folder.Read("同名 (22 2).mp4"), "third");
  EXPECT_EQ(f.folder.Names().size(), 3u);
}

// Rows whose titles differ only in case, or name one device in two
// spellings, keep a file each, where the folder ignores case as well.
TEST(DownloadAll, TitlesThatDifferOnlyInCaseKeepAFileEach) {
  DownloadFixture f;
  const char* titles[] = {"Song", "SONG", "com1", "COM1", "CONIN$", "ΣΑ",     "σα",    "ＡＢ",
                          "ａｂ", "Мир",  "МИР",  "𐐀𐐁",   "𐐨𐐩",     "사랑 🎵", "사랑 🎶"};
  const size_t n = std::size(titles);
  for (size_t i = 0; i < n; ++i) {
    f.server.Serve("/v/" + std::to_string(i) + ".mp4", Video(static_cast<int>(i), 100 + i));
    f.AddRow(titles[i], std::to_string(10 + i), f.server.Url("/v/" + std::to_string(i) + ".mp4"));
  }
  f.RunToEnd(f.Download(DownloadChoice::kAll, Quick()));
  EXPECT_EQ(f.MessageTexts(),
            (std::vector<std::pair<std::string, std::string>>{{"OK", "所有神曲下载完成"}}));
  // Each row's own video, under the name it was given in row order.
  // Cyrillic and Deseret (beyond the BMP) fold as well; names that differ in
  // an emoji alone are two names.
  std::vector<std::string> expected = {
      "Song.mp4",     "SONG (11).mp4", "_com1.mp4",   "_COM1 (13).mp4", "_CONIN$.mp4",
      "ΣΑ.mp4",       "σα (16).mp4",   "ＡＢ.mp4",    "ａｂ (18).mp4",  "Мир.mp4",
      "МИР (20).mp4", "𐐀𐐁.mp4",        "𐐨𐐩 (22).mp4", "사랑 🎵.mp4",     "사랑 🎶.mp4"};
  for (size_t i = 0; i < n; ++i)
    EXPECT_EQ(f.folder.Read(expected[i]), Video(static_cast<int>(i), 100 + i)) << expected[i];
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(f.folder.Names(), expected);
}

}  // namespace
}  // namespace quorrin
