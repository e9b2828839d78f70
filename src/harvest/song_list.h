// The song list: the rows a harvest found, each with its five fields and,
// after a download, how that row ended. The program's state owns it; the
// window's list control only shows it, and every command and job that needs
// a row reads it here.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "jobs/job_events.h"
#include "jobs/job_token.h"
#include "webtext/text.h"

namespace quorrin {

using WorkId = Text;

// One row's five cells, in column order.
struct SongRow {
  Text number;           // 0: "1", "2", ...
  Text title;            // 1
  Text playAddress;      // 2
  Text downloadAddress;  // 3
  WorkId workId;         // 4
};

enum SongColumn : int {
  kNumberColumn = 0,
  kTitleColumn = 1,
  kPlayAddressColumn = 2,
  kDownloadAddressColumn = 3,
  kWorkIdColumn = 4,
};

// The cell of `row` in `column`; empty text for a column that does not exist.
Text CellOf(const SongRow& row, int column);

// Shared by the window thread and the jobs' workers. A write made for a job
// passes the job's token and is dropped once the job has ended, as the
// window's calls are.
class SongList {
 public:
  void Clear(JobToken* job);
  void AppendRow(JobToken* job);
  // A cell outside the list is not written.
  void SetCell(int row, int column, const Text& text, JobToken* job);
  // The outcomes of the last download, by row; every other row's is forgotten.
  void SetOutcomes(const std::vector<std::pair<int, RowOutcome>>& outcomes, JobToken* job);

  int RowCount() const;
  std::vector<SongRow> Rows() const;
  // Nothing for a row that does not exist.
  std::optional<SongRow> Row(int row) const;
  // Nothing for a row that no download has taken since the last harvest.
  std::optional<RowOutcome> Outcome(int row) const;
  // The rows whose last download failed, ascending.
  std::vector<int> FailedRows() const;

 private:
  struct Song {
    SongRow row;
    std::optional<RowOutcome> outcome;
  };
  mutable std::mutex mutex_;
  std::vector<Song> songs_;
};

}  // namespace quorrin
