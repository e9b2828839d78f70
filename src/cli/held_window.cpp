#include "cli/held_window.h"

#include "webtext/codepage.h"

namespace quorrin::cli {

// A terminal has no edit boxes, status line, captions, colours, list or
// selection: writes go nowhere and reads give nothing.
Text HeldWindow::GetText(std::string_view, JobToken*) {
  return Text();
}
void HeldWindow::SetText(std::string_view, const Text&, JobToken*) {}
void HeldWindow::AppendText(std::string_view, const Text&, JobToken*) {}
void HeldWindow::SetCaption(std::string_view, const Text&, JobToken*) {}
void HeldWindow::SetTextColour(std::string_view, Colour, JobToken*) {}
std::filesystem::path HeldWindow::GetPath(std::string_view, JobToken*) {
  return {};
}
void HeldWindow::SetPath(std::string_view, const std::filesystem::path&, JobToken*) {}
void HeldWindow::ClearRows(JobToken*) {}
void HeldWindow::AppendRow(JobToken*) {}
void HeldWindow::SetCell(int, int, const Text&, JobToken*) {}
Text HeldWindow::CellText(int, int, JobToken*) {
  return Text();
}
int HeldWindow::RowCount(JobToken*) {
  return 0;
}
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
