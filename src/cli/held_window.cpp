#include "cli/held_window.h"

#include "webtext/codepage.h"

namespace quorrin::cli {

Text HeldWindow::GetText(std::string_view control, JobToken* job) {
  return ApplyLocked(mutex_, job, [&] { return boxes_.GetText(control); });
}

void HeldWindow::SetText(std::string_view control, const Text& text, JobToken* job) {
  ApplyLocked(mutex_, job, [&] {
    boxes_.SetText(control, text);
    return 0;
  });
}

void HeldWindow::AppendText(std::string_view control, const Text& text, JobToken* job) {
  ApplyLocked(mutex_, job, [&] {
    boxes_.AppendText(control, text);
    return 0;
  });
}

// Captions and colours only decorate a window: the terminal keeps none.
void HeldWindow::SetCaption(std::string_view, const Text&, JobToken*) {}
void HeldWindow::SetTextColour(std::string_view, Colour, JobToken*) {}

std::filesystem::path HeldWindow::GetPath(std::string_view control, JobToken* job) {
  return ApplyLocked(mutex_, job, [&] { return boxes_.GetPath(control); });
}

void HeldWindow::SetPath(std::string_view control, const std::filesystem::path& path,
                         JobToken* job) {
  ApplyLocked(mutex_, job, [&] {
    boxes_.SetPath(control, path);
    return 0;
  });
}

void HeldWindow::ClearRows(JobToken* job) {
  ApplyLocked(mutex_, job, [&] {
    rows_.clear();
    return 0;
  });
}

void HeldWindow::AppendRow(JobToken* job) {
  ApplyLocked(mutex_, job, [&] {
    rows_.emplace_back();
    return 0;
  });
}

void HeldWindow::SetCell(int row, int column, const Text& text, JobToken* job) {
  ApplyLocked(mutex_, job, [&] {
    if (CellInTable(row, column, rows_.size())) rows_[row][column] = text;
    return 0;
  });
}

Text HeldWindow::CellText(int row, int column, JobToken* job) {
  return ApplyLocked(mutex_, job, [&] {
    return CellInTable(row, column, rows_.size()) ? rows_[row][column] : Text();
  });
}

int HeldWindow::RowCount(JobToken* job) {
  return ApplyLocked(mutex_, job, [&] { return static_cast<int>(rows_.size()); });
}

// A terminal has no selection.
std::vector<int> HeldWindow::SelectedRows(JobToken*) {
  return {};
}

MessageId HeldWindow::OpenMessage(const Text& text, const Text&, std::function<void()> closed,
                                  JobToken* job) {
  const MessageId id = ApplyLocked(mutex_, job, [&] {
    print_(LocalToUtf8(text));
    return nextMessage_++;
  });
  // Closed at once, outside the gate: its waiter wakes.
  if (id != 0 && closed) closed();
  return id;
}

void HeldWindow::CloseMessage(MessageId) {}

}  // namespace quorrin::cli
