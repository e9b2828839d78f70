/*
 * A window held in memory for tests: controls write into edit boxes, captions, colours, rows and
 * messages kept under one mutex, and each change can be logged as a call string. Writes from jobs
 * go through Locked, which applies them via ApplyLocked with the job's token and then wakes every
 * waiter on changed_. Test-side methods such as Select, CloseByUser and the getters take the mutex
 * directly. WaitFor re-checks a test's condition, sleeping on changed_ between checks.
 */
#include "support/memory_window.h"

#include <algorithm>

#include "ui/window_description.h"
#include "webtext/codepage.h"
#include "webtext/path_text.h"

namespace quorrin {
namespace {

// The calls and boxes are kept and told by the controls' form names.
std::string_view Name(ControlRole control) {
  return ui::FormName(control);
}

}  // namespace

// Applies `apply` under the window's lock, through the job's gate when given.
template <class F>
auto MemoryWindow::Locked(JobToken* job, F&& apply) {
  // Every locked apply, reads included, wakes the waiters, so WaitFor re-checks its condition
  // after any access.
  auto result = ApplyLocked(mutex_, job, std::forward<F>(apply));
  changed_.notify_all();
  return result;
}

void MemoryWindow::Record(std::string call) {
  // With recording off only the log entry is dropped; the change itself still applies.
  if (recordCalls_) calls_.push_back(std::move(call));
}

// An edit box holds one value: the last text or path written into it, read
// back in either form as a real box would give it.
Text MemoryWindow::GetText(ControlRole control, JobToken* job) {
  return Locked(job, [&] { return boxes_.GetText(Name(control)); });
}

void MemoryWindow::SetText(ControlRole control, const Text& text, JobToken* job) {
  Locked(job, [&] {
    boxes_.SetText(Name(control), text);
    // The log holds text as UTF-8, so tests match it against UTF-8 literals; TextsWritten reads
    // these entries back.
    Record("SetText " + std::string(Name(control)) + ": " + LocalToUtf8(text).value);
    return 0;
  });
}

std::filesystem::path MemoryWindow::GetPath(ControlRole control, JobToken* job) {
  return Locked(job, [&] { return boxes_.GetPath(Name(control)); });
}

void MemoryWindow::SetPath(ControlRole control, const std::filesystem::path& path, JobToken* job) {
  Locked(job, [&] {
    boxes_.SetPath(Name(control), path);
    Record("SetPath " + std::string(Name(control)) + ": " + PathToUtf8(path).value);
    return 0;
  });
}

void MemoryWindow::AppendText(ControlRole control, const Text& text, JobToken* job) {
  Locked(job, [&] {
    boxes_.AppendText(Name(control), text);
    Record("AppendText " + std::string(Name(control)) + ": " + LocalToUtf8(text).value);
    return 0;
  });
}

void MemoryWindow::SetCaption(ControlRole control, const Text& text, JobToken* job) {
  Locked(job, [&] {
    captions_[std::string(Name(control))] = text;
    Record("SetCaption " + std::string(Name(control)) + ": " + LocalToUtf8(text).value);
    return 0;
  });
}

void MemoryWindow::SetTextColour(ControlRole control, Colour colour, JobToken* job) {
  Locked(job, [&] {
    colours_[std::string(Name(control))] = colour;
    // The colour is logged as its number.
    Record("SetTextColour " + std::string(Name(control)) + ": " + std::to_string(colour));
    return 0;
  });
}

void MemoryWindow::ClearRows(JobToken* job) {
  Locked(job, [&] {
    rows_.clear();
    // The selection goes with the rows, so no selected index points past the empty table.
    selected_.clear();
    Record("Clear");
    return 0;
  });
}

void MemoryWindow::AppendRow(JobToken* job) {
  Locked(job, [&] {
    rows_.emplace_back();
    Record("AppendRow");
    return 0;
  });
}

void MemoryWindow::SetCell(int row, int column, const Text& text, JobToken* job) {
  Locked(job, [&] {
    // A cell outside the table, as CellInTable judges it, is not written, yet the call is still
    // logged.
    if (CellInTable(row, column, rows_.size())) {
      rows_[row][column] = text;
    }
    Record("SetCell " + std::to_string(row) + "," + std::to_string(column) + ": " +
           LocalToUtf8(text).value);
    return 0;
  });
}

Text MemoryWindow::CellText(int row, int column, JobToken* job) {
  return Locked(job, [&] {
    // Reading outside the table gives empty text instead of failing.
    if (!CellInTable(row, column, rows_.size())) return Text();
    return rows_[row][column];
  });
}

int MemoryWindow::RowCount(JobToken* job) {
  return Locked(job, [&] { return static_cast<int>(rows_.size()); });
}

std::vector<int> MemoryWindow::SelectedRows(JobToken* job) {
  return Locked(job, [&] { return selected_; });
}

MessageId MemoryWindow::OpenMessage(const Text& text, const Text& title,
                                    std::function<void()> closed, JobToken* job) {
  const MessageId id = Locked(job, [&] {
    Message m;
    m.id = nextMessage_++;
    m.text = text;
    m.title = ShownMessageTitle(title);
    m.closed = closed;
    // With autoClose the message is stored already closed and its callback runs at once below;
    // otherwise it stays open until CloseMessage or CloseByUser.
    m.open = !autoClose_;
    messages_.push_back(m);
    Record("ShowMessage " + LocalToUtf8(m.title).value + ": " + LocalToUtf8(text).value);
    return m.id;
  });
  // Closing runs outside the job's gate: the waiter is woken by it.
  if (id != 0 && autoClose_ && closed) closed();
  return id;
}

void MemoryWindow::CloseMessage(MessageId id) {
  {
    // Closing here runs no callback; CloseByUser is the path that calls it.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& m : messages_) {
      if (m.id == id) m.open = false;
    }
  }
  changed_.notify_all();
}

void MemoryWindow::Select(int row) {
  // A negative row clears the selection.
  Select(row < 0 ? std::vector<int>{} : std::vector<int>{row});
}

void MemoryWindow::Select(std::vector<int> rows) {
  // Kept sorted, so SelectedRows gives rows in table order whatever order the test passed;
  // duplicates are kept.
  std::sort(rows.begin(), rows.end());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    selected_ = std::move(rows);
  }
  changed_.notify_all();
}

bool MemoryWindow::CloseByUser(MessageId id) {
  std::function<void()> closed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& m : messages_) {
      // Only an open message yields its callback, so closing the same message a second time
      // returns false and calls nothing.
      if (m.id == id && m.open) {
        m.open = false;
        closed = m.closed;
      }
    }
  }
  changed_.notify_all();
  if (!closed) return false;
  // The callback runs after the lock is released, so it may call back into the window without
  // deadlocking on the mutex.
  closed();
  return true;
}

// A copy, so the caller reads a snapshot outside the lock.
std::vector<MemoryWindow::Message> MemoryWindow::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

std::vector<MemoryWindow::Message> MemoryWindow::OpenMessages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Message> out;
  for (const auto& m : messages_) {
    if (m.open) out.push_back(m);
  }
  return out;
}

std::vector<std::array<Text, 5>> MemoryWindow::Rows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rows_;
}

Text MemoryWindow::Caption(ControlRole control) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = captions_.find(Name(control));
  return it == captions_.end() ? Text() : it->second;
}

Text MemoryWindow::TextOf(ControlRole control) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_.TextOf(Name(control));
}

std::vector<std::string> MemoryWindow::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::string> MemoryWindow::TextsWritten(ControlRole control) const {
  std::vector<std::string> out;
  const std::string prefix = "SetText " + std::string(Name(control)) + ": ";
  // Calls copies the log under the lock, so this scan needs no lock of its own.
  for (const auto& c : Calls()) {
    // Only SetText entries of this control count, not AppendText: prefix "SetText x: " on "SetText
    // x: Done" gives "Done".
    if (c.rfind(prefix, 0) == 0) out.push_back(c.substr(prefix.size()));
  }
  return out;
}

size_t MemoryWindow::CallCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_.size();
}

bool MemoryWindow::WaitFor(const std::function<bool()>& ready,
                           std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // ready runs without the lock held, so it may use the window's locking getters.
  while (!ready()) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Each round waits at most 20 ms, so a change that sent no notify is still seen; only once the
    // deadline has passed does it give up, testing ready one last time so a change at the end is
    // not missed.
    if (changed_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                         std::chrono::milliseconds(20))) ==
            std::cv_status::timeout &&
        std::chrono::steady_clock::now() >= deadline) {
      lock.unlock();
      return ready();
    }
  }
  return true;
}

}  // namespace quorrin
