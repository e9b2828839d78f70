#include "cli/held_window.h"

#include "webtext/codepage.h"

namespace quorrin::cli {

template <class F>
auto HeldWindow::Held(JobToken* job, F&& apply) {
  using R = decltype(apply());
  R result{};
  auto run = [&] {
    std::lock_guard<std::mutex> lock(mutex_);
    result = apply();
  };
  if (job) {
    job->Apply(run);
  } else {
    run();
  }
  return result;
}

Text HeldWindow::GetText(std::string_view control, JobToken* job) {
  return Held(job, [&] { return boxes_.GetText(control); });
}

void HeldWindow::SetText(std::string_view control, const Text& text, JobToken* job) {
  Held(job, [&] {
    boxes_.SetText(control, text);
    return 0;
  });
}

void HeldWindow::AppendText(std::string_view control, const Text& text, JobToken* job) {
  Held(job, [&] {
    boxes_.AppendText(control, text);
    return 0;
  });
}

// Captions and colours only decorate a window: the terminal keeps none.
void HeldWindow::SetCaption(std::string_view, const Text&, JobToken*) {}
void HeldWindow::SetTextColour(std::string_view, Colour, JobToken*) {}

std::filesystem::path HeldWindow::GetPath(std::string_view control, JobToken* job) {
  return Held(job, [&] { return boxes_.GetPath(control); });
}

void HeldWindow::SetPath(std::string_view control, const std::filesystem::path& path,
                         JobToken* job) {
  Held(job, [&] {
    boxes_.SetPath(control, path);
    return 0;
  });
}

void HeldWindow::ClearRows(JobToken* job) {
  Held(job, [&] {
    rows_.clear();
    return 0;
  });
}

void HeldWindow::AppendRow(JobToken* job) {
  Held(job, [&] {
    rows_.emplace_back();
    return 0;
  });
}

void HeldWindow::SetCell(int row, int column, const Text& text, JobToken* job) {
  Held(job, [&] {
    if (CellInTable(row, column, rows_.size())) rows_[row][column] = text;
    return 0;
  });
}

Text HeldWindow::CellText(int row, int column, JobToken* job) {
  return Held(job,
              [&] { return CellInTable(row, column, rows_.size()) ? rows_[row][column] : Text(); });
}

int HeldWindow::RowCount(JobToken* job) {
  return Held(job, [&] { return static_cast<int>(rows_.size()); });
}

// A terminal has no selection.
int HeldWindow::SelectedRow(JobToken*) {
  return -1;
}

MessageId HeldWindow::OpenMessage(const Text& text, const Text&, std::function<void()> closed,
                                  JobToken* job) {
  const MessageId id = Held(job, [&] {
    print_(LocalToUtf8(text));
    return nextMessage_++;
  });
  // Closed at once, outside the gate: its waiter wakes.
  if (id != 0 && closed) closed();
  return id;
}

void HeldWindow::CloseMessage(MessageId) {}

}  // namespace quorrin::cli
