// A download folder, a site with a song list and short retry pauses, for the
// tests of src/download.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "download/download_job.h"
#include "support/harvest_fixture.h"
#include "support/temp_folder.h"
#include "webtext/text.h"

namespace quorrin::test {

struct DownloadTempFolder : TempFolder {
  DownloadTempFolder() : TempFolder("quorrin-dl-") {}
  // Names are UTF-8 here; they go through PathFromUtf8 and PathToUtf8
  // because on Windows a path takes a plain string in the ANSI code page.
  // Every entry of the folder, hidden ones included, by name; the folder's
  // index of saved works is left out here and looked at by its own tests.
  std::vector<std::string> Names() const;
  std::string Read(const std::string& name) const;
  void Write(const std::string& name, const std::string& bytes) const;
};

// Short pauses between tries, so that a failing row does not hold a test up.
DownloadSettings Quick(int transfers = kDefaultTransfers);

// The rows one after another, as the original order has them.
DownloadSettings OneAtATime();

std::string Video(int seed, size_t size);

struct DownloadFixture : SiteFixture {
  explicit DownloadFixture(bool autoClose = true);
  // Adds a row whose video the server serves at /v/<id>.mp4 (or `address`).
  void AddRow(const std::string& titleUtf8, const std::string& id, const Text& address);
  std::vector<std::string> StatusTexts() const;
  std::vector<std::pair<std::string, std::string>> MessageTexts() const;
  DownloadTempFolder folder;
};

// The folder's index of saved works, as it stands on disk.
std::string IndexText(const DownloadTempFolder& folder);

// Hidden as the system has it: the attribute on Windows, a leading dot elsewhere.
bool IsHidden(const std::filesystem::path& path);

}  // namespace quorrin::test
