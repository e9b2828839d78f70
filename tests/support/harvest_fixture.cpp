/*
 * Builds a fixture site: a local server on the fixtures folder, a memory window with its
 * presenter, and job control reporting through that presenter. The constructor opens control for
 * jobs. The destructor ends all jobs, releases the server and joins the workers, all before
 * members such as the window and server are destroyed. Download and AddSong act on the shared song
 * list.
 */
#include "support/harvest_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quorrin::test {

std::string ReadFixture(const std::string& relative) {
  // QUORRIN_FIXTURES is a macro naming the fixtures folder; a missing file reads back as empty.
  std::ifstream in(std::string(QUORRIN_FIXTURES) + "/" + relative, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

SiteFixture::SiteFixture(bool autoClose) : window(autoClose) {
  server.ServeFolder(std::string(QUORRIN_FIXTURES) + "/site");
  control = CreateWorkerRegistry();
  // Jobs report through the fixture's presenter, which writes into the memory window.
  control->presenter = &presenter;
  OpenForJobs(*control);
}

SiteFixture::~SiteFixture() {
  EndAllJobs(*control);
  server.Release();
  JoinWorkersAndRelease(*control);
}

void ServeListing(TestServer& server, const std::string& yy) {
  for (int p = 1; p <= 3; ++p) {
    std::string page = ReadFixture("listing/page" + std::to_string(p) + ".txt");
    const std::string marker = "{{MAIN_HOST}}";
    // Each marker is replaced by the server's host; the next search resumes where the replacement
    // begins.
    for (size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at)) {
      page.replace(at, marker.size(), server.host());
    }
    // Page p answers its own query, such as /u/works/s?yyno=5&p=2 for anchor 5, page 2.
    server.Serve("/u/works/s?yyno=" + yy + "&p=" + std::to_string(p), page);
  }
}

void SiteFixture::ServeListing(const std::string& yy) {
  test::ServeListing(server, yy);
}

void SiteFixture::RunToEnd(Job job) {
  StartJob(*control, std::move(job));
  // On a timeout ASSERT_TRUE only returns from this void function; the calling test goes on unless
  // it checks for a fatal failure.
  ASSERT_TRUE(WaitForWorkers(*control, std::chrono::seconds(60)));
}

Job SiteFixture::Download(DownloadChoice choice, DownloadSettings settings) {
  // The selection and folder are read when the job is built, not when it runs.
  DownloadRequest request{choice, window.SelectedRows(nullptr),
                          window.GetPath(controls::kDownloadFolder, nullptr), settings};
  return DownloadJob(std::move(request), songs);
}

void SiteFixture::AddSong(const SongRow& row) {
  const int at = songs->RowCount();
  // The row is appended first, so that `at`, the old count, is a valid index for SetCell.
  songs->AppendRow(nullptr);
  for (int column = 0; column < kColumnCount; ++column)
    songs->SetCell(at, column, CellOf(row, column), nullptr);
}

}  // namespace quorrin::test
