// A job's view of the window: every call passes the job's token, so that
// nothing of an ended job reaches the controls.
#pragma once

#include "jobs/job_events.h"
#include "jobs/job_token.h"
#include "jobs/window_layer.h"

namespace quorrin {

class JobWindow {
 public:
  // `job` may be null for calls made on the window thread outside any job;
  // `listener`, when given, receives the job's events.
  JobWindow(WindowLayer& layer, JobToken* job, JobListener* listener = nullptr)
      : layer_(layer), job_(job), listener_(listener) {}

  Text GetText(ControlRole control) { return layer_.GetText(control, job_); }
  void SetText(ControlRole control, const Text& text) { layer_.SetText(control, text, job_); }
  void AppendText(ControlRole control, const Text& text) { layer_.AppendText(control, text, job_); }
  void SetCaption(ControlRole control, const Text& text) { layer_.SetCaption(control, text, job_); }
  void SetTextColour(ControlRole control, Colour colour) {
    layer_.SetTextColour(control, colour, job_);
  }
  std::filesystem::path GetPath(ControlRole control) { return layer_.GetPath(control, job_); }
  void SetPath(ControlRole control, const std::filesystem::path& path) {
    layer_.SetPath(control, path, job_);
  }
  void ClearRows() { layer_.ClearRows(job_); }
  void AppendRow() { layer_.AppendRow(job_); }
  void SetCell(int row, int column, const Text& text) { layer_.SetCell(row, column, text, job_); }
  Text CellText(int row, int column) { return layer_.CellText(row, column, job_); }
  int RowCount() { return layer_.RowCount(job_); }
  int SelectedRow() { return layer_.SelectedRow(job_); }
  std::vector<int> SelectedRows() { return layer_.SelectedRows(job_); }

  // Shows a message box and waits until the user closes it or the job is
  // ended (which closes the box). False when the job was ended.
  bool ShowMessage(const Text& text, const Text& title);

  // Tells `event` to the listener, through the job's gate as every call here.
  void Tell(const JobEvent& event);

  JobToken* job() const { return job_; }
  WindowLayer& layer() const { return layer_; }

 private:
  WindowLayer& layer_;
  JobToken* job_;
  JobListener* listener_;
};

}  // namespace quorrin
