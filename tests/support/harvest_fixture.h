// A fixture site on a local server, a window in memory and job control, for
// the harvest and download tests.
#pragma once

#include <string>

#include "download/download_job.h"
#include "harvest/song_list.h"
#include "jobs/job_control.h"
#include "support/memory_window.h"
#include "support/test_server.h"
#include "ui/window_presenter.h"

namespace quorrin::test {

std::string ReadFixture(const std::string& relative);

// Serves the three listing pages of the anchor `yy`, their links on `server`.
void ServeListing(TestServer& server, const std::string& yy);

struct SiteFixture {
  explicit SiteFixture(bool autoClose = true);
  ~SiteFixture();

  // Serves the three listing pages of the anchor `yy` on the site's host.
  void ServeListing(const std::string& yy);
  // Starts `job` and waits until every worker has finished.
  void RunToEnd(Job job);
  // A download of the song list as the window's command asks for it: into
  // the folder the window's box names, of the rows selected in the window.
  Job Download(DownloadChoice choice, DownloadSettings settings = {});
  // Appends a row to the song list, as a harvest leaves it.
  void AddSong(const SongRow& row);

  TestServer server;
  MemoryWindow window;
  ui::WindowPresenter presenter{window};
  std::unique_ptr<JobControl> control;
  std::shared_ptr<SongList> songs = std::make_shared<SongList>();
};

}  // namespace quorrin::test
