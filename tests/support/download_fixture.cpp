/*
 * Helpers for the download tests: a temporary folder read and written by UTF-8 name, settings with
 * short retry pauses, repeatable video bytes, and a site fixture whose window's download-folder
 * box names that folder. Names cross to paths through PathFromUtf8 and PathToUtf8, so tests
 * compare UTF-8 strings. The index of saved works is kept apart: Names leaves it out and IndexText
 * reads it alone.
 */
#include "support/download_fixture.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <fstream>
#include <sstream>

#include "download/saved_index.h"
#include "support/local_text.h"
#include "webtext/path_text.h"

namespace quorrin::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> DownloadTempFolder::Names() const {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(path)) {
    std::string name = PathToUtf8(e.path().filename()).value;
    if (name != kSavedIndexName) out.push_back(std::move(name));
  }
  // Sorted because directory_iterator gives no fixed order, so a test can compare the list with a
  // literal.
  std::sort(out.begin(), out.end());
  return out;
}

std::string DownloadTempFolder::Read(const std::string& name) const {
  // A missing file opens nothing and reads back as an empty string, with no error raised.
  std::ifstream in(path / PathFromUtf8(Utf8(name)), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void DownloadTempFolder::Write(const std::string& name, const std::string& bytes) const {
  // The temporary stream flushes and closes at the end of the statement; an existing file is
  // truncated first.
  std::ofstream(path / PathFromUtf8(Utf8(name)), std::ios::binary) << bytes;
}

DownloadSettings Quick(int transfers) {
  DownloadSettings settings;
  settings.transfers = transfers;
  // Two pauses of 10 ms each.
  settings.retry.pauses = {10ms, 10ms};
  return settings;
}

DownloadSettings OneAtATime() {
  return Quick(1);
}

std::string Video(int seed, size_t size) {
  std::string v(size, '\0');
  // Byte i is (i*31 + seed*7) mod 256, so each seed gives its own repeatable content: seed 1, size
  // 3 gives 7, 38, 69.
  for (size_t i = 0; i < size; ++i) v[i] = static_cast<char>((i * 31 + seed * 7) & 0xFF);
  return v;
}

DownloadFixture::DownloadFixture(bool autoClose) : SiteFixture(autoClose) {
  // The box now names the temporary folder, so a Download built by SiteFixture saves into it.
  window.SetPath(controls::kDownloadFolder, folder.path, nullptr);
}

void DownloadFixture::AddRow(const std::string& titleUtf8, const std::string& id,
                             const Text& address) {
  // The number cell is one past the current count, so rows added in order read 1, 2, 3; the third
  // cell stays empty.
  AddSong({NumberText(songs->RowCount() + 1), L(titleUtf8), Text(), address, T(id)});
}

std::vector<std::string> DownloadFixture::StatusTexts() const {
  return window.TextsWritten(controls::kStatusLine);
}

std::vector<std::pair<std::string, std::string>> DownloadFixture::MessageTexts() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& m : window.Messages()) out.emplace_back(U(m.title), U(m.text));
  return out;
}

std::string IndexText(const DownloadTempFolder& folder) {
  return folder.Read(std::string(kSavedIndexName));
}

bool IsHidden(const fs::path& path) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
#else
  // rfind from position 0 only tests the prefix, so a name is hidden exactly when it starts with a
  // dot.
  return path.filename().string().rfind('.', 0) == 0;
#endif
}

}  // namespace quorrin::test
