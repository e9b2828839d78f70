// The works and titles of an anchor's listing page, and which of them a
// download folder's index does not hold.
#include <gtest/gtest.h>

#include <fstream>

#include "download/saved_index.h"
#include "harvest/anchor_listing.h"
#include "support/harvest_fixture.h"
#include "support/temp_folder.h"
#include "webtext/codepage.h"
#include "webtext/path_text.h"

namespace quorrin {

// Shown in UTF-8 when a check fails.
void PrintTo(const ListingEntry& entry, std::ostream* out) {
  *out << LocalToUtf8(entry.workId).value << " " << LocalToUtf8(entry.title).value;
}

namespace {

const std::string kHost = "main.test";

// A listing page as FetchPage gives it: its UTF-8 as local text.
Text Page(const std::string& utf8) {
  return Utf8ToLocal(Utf8(utf8));
}

std::string Entry(const std::string& name, const std::string& id) {
  return "{\"worksName\":\"" + name + "\",\"worksUrl\":\"http://" + kHost + "/s/" + id +
         "\",\"beginTime\":\"2019-05-20\",\"anchor\":\"某人\"},\r\n";
}

std::string Listing(const std::string& entries) {
  return "{\"result\":0,\"msg\":\"ok\",\"pages\":1,\"data\":[\r\n" + entries + "{}]}\r\n";
}

TEST(AnchorListing, GivesEachWorkWithItsTitle) {
  struct Case {
    std::string name;
    std::string page;
    std::vector<std::pair<std::string, std::string>> entries;  // ID, title in UTF-8
  };
  std::string fixture = test::ReadFixture("listing/page1.txt");
  fixture.replace(fixture.find("{{MAIN_HOST}}"), 13, kHost);
  fixture.replace(fixture.find("{{MAIN_HOST}}"), 13, kHost);
  auto OnOtherHost = [](std::string page) {
    return page.replace(page.find(kHost), kHost.size(), "other.test");
  };
  const std::string longTitle = "a" + [] {
    std::string s;
    for (int i = 0; i < 600; ++i) s += "大";
    return s;
  }();
  const Case cases[] = {
      {"the tests' listing", fixture, {{"5001", "红昭愿"}, {"5002", "芒种"}}},
      {"a quote written as it is",
       Listing(Entry("他说\"晚安\"", "10005") + Entry("AC/DC 致敬", "10006")),
       {{"10005", "他说\"晚安\""}, {"10006", "AC/DC 致敬"}}},
      {"JSON escapes",
       Listing(Entry(R"(A\"B\\C\/D\u5927\ud83c\udfb5\t\x\ud800.)", "1")),
       {{"1", "A\"B\\C/D大🎵\t\\x\uFFFD."}}},
      // A backslash that is the second byte of a local character escapes nothing.
      {"a backslash inside a character", Listing(Entry("乗n俓\"", "2")), {{"2", "乗n俓\""}}},
      {"a name field of another shape ends at its quote",
       Listing("{\"worksName\":\"甲\\\"乙\",\"id\":3,\"worksUrl\":\"http://" + kHost +
               "/s/3\",\"beginTime\":\"x\"},\r\n"),
       {{"3", "甲\"乙"}}},
      // An entry that does not open with its name has no title here, and
      // never takes the name of the entry before.
      {"a name after the link",
       Listing("{\"worksUrl\":\"http://" + kHost +
               "/s/4\",\"beginTime\":\"x\",\"worksName\":\"丙\"},\r\n"
               "{\"worksUrl\":\"http://" +
               kHost + "/s/5\",\"beginTime\":\"x\",\"worksName\":\"丁\"},\r\n"),
       {{"4", ""}, {"5", ""}}},
      {"a long title, cut at a whole character",
       Listing(Entry(longTitle, "6")),
       {{"6", longTitle.substr(0, 1 + 3 * ((kMaxListingTitleBytes - 1) / 2))}}},
      {"links of another host", OnOtherHost(Listing(Entry("戊", "7"))), {}},
      {"no data", "{\"result\":1,\"msg\":\"no such anchor\",\"pages\":0,\"data\":[]}", {}},
  };
  for (const auto& c : cases) {
    std::vector<ListingEntry> expected;
    for (const auto& [id, title] : c.entries)
      expected.push_back({Text(id), Utf8ToLocal(Utf8(title))});
    EXPECT_EQ(ListingEntries(kHost, Page(c.page)), expected) << c.name;
  }
}

TEST(AnchorListing, NewEntriesAreThoseTheFolderDoesNotHold) {
  test::TempFolder folder("quorrin-listing-");
  // 5001 is saved; 5002's file is empty and 5003's gone, so both are new again.
  std::ofstream(folder.path / "a.mp4", std::ios::binary) << "video";
  std::ofstream(folder.path / "b.mp4", std::ios::binary);
  std::ofstream index(SavedIndexPath(folder.path), std::ios::binary);
  for (const auto& [id, name] : {std::pair{"5001", "a.mp4"}, {"5002", "b.mp4"}, {"5003", "c.mp4"}})
    index << IndexLine({Utf8(std::string(id)), Utf8(std::string(name))});
  index.close();
  const SavedIndex saved(folder.path);
  auto entry = [](const std::string& id) { return ListingEntry{Text(id), Text("t" + id)}; };
  const std::vector<ListingEntry> listed = {entry("5001"), entry("5002"), entry("5003"),
                                            entry("5004"), entry("5001"), entry("5004")};
  const std::vector<ListingEntry> expected = {entry("5002"), entry("5003"), entry("5004")};
  EXPECT_EQ(NewEntries(listed, [&](const Utf8& id) { return HoldsSavedWork(saved, id); }),
            expected);
}

}  // namespace
}  // namespace quorrin
