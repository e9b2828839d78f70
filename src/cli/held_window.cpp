#include "cli/held_window.h"

#include "webtext/codepage.h"

namespace quorrin::cli {

// A terminal has no edit boxes, status line, captions, colours, list or
// selection: writes go nowhere and reads give nothing.
Text HeldWindow::GetText(ControlRole, JobToken*) {
  return Text();
}
void HeldWindow::SetText(ControlRole, const Text&, JobToken*) {}
void HeldWindow::AppendText(ControlRole, const Text&, JobToken*) {}
void HeldWindow::SetCaption(ControlRole, const Text&, JobToken*) {}
void HeldWindow::SetTextColour(ControlRole, Colour, JobToken*) {}
std::filesystem::path HeldWindow::GetPath(ControlRole, JobToken*) {
  return {};
}
void HeldWindow::SetPath(ControlRole, const std::filesystem::path&, JobToken*) {}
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
