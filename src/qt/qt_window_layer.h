// The window layer on the real controls. Calls from workers run on the window
// thread while the worker waits, so one caller's calls apply in order and a
// read sees every earlier write; a call of an ended job is dropped where it
// is applied. Job messages are non-modal boxes that block only their worker.
#pragma once

#include <QObject>
#include <QPointer>

#include <map>

#include "ui/window_layer.h"
#include "ui/window_thread_gate.h"

class QLineEdit;
class QGroupBox;
class QLabel;
class QTreeWidget;
class QMessageBox;

namespace quorrin::qt {

class RawTextBox;

// The controls the layer reaches, by role.
struct LayerControls {
  QLineEdit* anchorNumber = nullptr;    // kAnchorNumber
  RawTextBox* idBuffer = nullptr;       // kIdBuffer
  QLineEdit* downloadFolder = nullptr;  // kDownloadFolder
  QGroupBox* songGroup = nullptr;       // kSongGroup
  QLabel* statusLine = nullptr;         // kStatusLine
  QTreeWidget* songList = nullptr;      // kSongList
};

class QtWindowLayer : public QObject, public WindowLayer {
 public:
  QtWindowLayer();
  void Attach(const LayerControls& controls) { c_ = controls; }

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

  // Job boxes still open (tests).
  std::vector<QMessageBox*> OpenBoxes() const;

 private:
  WindowThreadGate gate_;
  LayerControls c_;
  std::map<MessageId, QPointer<QMessageBox>> boxes_;  // window thread only
  MessageId nextBox_ = 1;
};

}  // namespace quorrin::qt
