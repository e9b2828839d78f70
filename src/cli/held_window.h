// The terminal program's window layer: the jobs still write their status
// line, captions and rows through one, but a terminal shows none of them and
// keeps nothing (the rows are the song list's, the arguments are the
// requests'). Messages are printed and closed at once (a terminal has no box
// to click); everything else the user sees comes from the jobs' events.
#pragma once

#include <functional>
#include <mutex>

#include "jobs/window_layer.h"

namespace quorrin::cli {

class HeldWindow : public WindowLayer {
 public:
  // `print` receives each message's text, inside the job's gate.
  explicit HeldWindow(std::function<void(const Utf8&)> print) : print_(std::move(print)) {}

  Text GetText(ControlRole control, JobToken* job) override;
  void SetText(ControlRole control, const Text& text, JobToken* job) override;
  void AppendText(ControlRole control, const Text& text, JobToken* job) override;
  void SetCaption(ControlRole control, const Text& text, JobToken* job) override;
  void SetTextColour(ControlRole control, Colour colour, JobToken* job) override;
  std::filesystem::path GetPath(ControlRole control, JobToken* job) override;
  void SetPath(ControlRole control, const std::filesystem::path& path, JobToken* job) override;
  void ClearRows(JobToken* job) override;
  void AppendRow(JobToken* job) override;
  void SetCell(int row, int column, const Text& text, JobToken* job) override;
  Text CellText(int row, int column, JobToken* job) override;
  int RowCount(JobToken* job) override;
  std::vector<int> SelectedRows(JobToken* job) override;
  MessageId OpenMessage(const Text& text, const Text& title, std::function<void()> closed,
                        JobToken* job) override;
  void CloseMessage(MessageId id) override;

 private:
  std::function<void(const Utf8&)> print_;
  std::mutex mutex_;
  MessageId nextMessage_ = 1;
};

}  // namespace quorrin::cli
