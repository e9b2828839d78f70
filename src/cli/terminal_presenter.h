// What the terminal shows of the jobs, from their events only: each row as it
// resolves, each source or page that gave nothing (as the window's caption
// would say it), a download's progress and its summary, and what the exit
// status needs. A message a job waits on is printed and counts as closed.
// Nothing of a job is printed once it has been ended.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "cli/terminal_output.h"
#include "jobs/job_events.h"

namespace quorrin::cli {

// What the jobs told, for the exit status.
struct RunTally {
  int rows = 0;                        // rows the last harvest resolved
  bool sourceFailed = false;           // a page or source gave nothing, or a play page failed
  Utf8 rowsWithoutAddress;             // "<number> <title> 没有下载地址" lines
  int downloadsFailed = 0;             // rows the last download could not save
  std::vector<AnchorChecked> anchors;  // what a check of the followed anchors gave
};

class TerminalPresenter : public JobListener {
 public:
  // `wake` runs once standard output has failed, so that the program stops.
  TerminalPresenter(TerminalOutput& output, std::function<void()> wake)
      : output_(output), wake_(std::move(wake)) {}
  void OnEvent(const JobEvent& event, const EventSource& source) override;
  RunTally Tally() const;

 private:
  void Show(const JobEvent& event);
  void Failure(const Utf8& caption);
  // The job's live line, on a terminal.
  void ShowProgress();
  // Prints the ended rows' lines that no earlier row still waits for.
  void FlushEndedRows();

  TerminalOutput& output_;
  std::function<void()> wake_;
  mutable std::mutex mutex_;
  RunTally tally_;
  Utf8 lastFailure_;  // a repeated failure is printed once, as its caption shows once
  // A row of the download job under way.
  struct Underway {
    Utf8 title;
    int index = 0;  // from 1
    int64_t received = 0;
    int64_t total = -1;  // announced length; -1 while unknown
  };
  // The download job: rows of it, rows ended and skipped, and the bytes.
  int count_ = 0;  // 0: no whole-list download runs
  int done_ = 0;
  int skipped_ = 0;
  int64_t endedBytes_ = 0;  // of the rows that ended
  int64_t knownTotal_ = 0;  // announced lengths, summed over the rows that announced one
  int knownTotals_ = 0;
  std::map<int, Underway> underway_;  // by row
  Utf8 firstTitle_;                   // the job's first row under way, as it told
  // The rows started and not yet printed, by row: each ended one's line, so
  // that a pipe gets the lines in row order, each once.
  std::map<int, std::optional<Utf8>> ended_;
};

}  // namespace quorrin::cli
