/*
 * Gives commands and job workers the window's widgets by role, and keeps RawTextBox's text. gate_
 * is built from a test for the window thread and a way to run a call there through a blocking
 * queued invocation; every widget access goes through gate_.Run with the caller's job token. Roles
 * a method does not handle are ignored on writes and read as empty. Messages are modeless boxes,
 * kept in boxes_ under increasing ids until they close, and closing one on request skips its
 * closed callback.
 */
#include "qt/qt_window_layer.h"

#include <algorithm>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QThread>
#include <QTreeWidget>

#include "qt/local_qt.h"
#include "qt/raw_text_box.h"

namespace quorrin::qt {

void RawTextBox::SetRawText(const Text& text) {
  // text_ keeps the local text as given, while the box shows its converted form.
  text_ = text;
  setPlainText(FromLocal(text));
}

void RawTextBox::AppendRawText(const Text& text) {
  text_ += text;
  // The cursor moves to the end first, so the text goes after what is there, not at the user's
  // cursor.
  moveCursor(QTextCursor::End);
  insertPlainText(FromLocal(text));
}

QtWindowLayer::QtWindowLayer()
    : gate_([this] { return QThread::currentThread() == thread(); },
            [this](const std::function<void()>& call) {
              // Capturing call by reference holds because the blocking connection returns only
              // after it has run. A blocking queued call from the window thread itself would
              // deadlock, which is why the thread test is passed alongside.
              QMetaObject::invokeMethod(
                  this, [&call] { call(); }, Qt::BlockingQueuedConnection);
            }) {}

Text QtWindowLayer::GetText(ControlRole control, JobToken* job) {
  return gate_.Run(job, [&] {
    if (control == controls::kAnchorNumber) return ToLocal(c_.anchorNumber->text());
    if (control == controls::kDownloadFolder) return ToLocal(c_.downloadFolder->text());
    if (control == controls::kIdBuffer) return c_.idBuffer->RawText();
    return Text();
  });
}

std::filesystem::path QtWindowLayer::GetPath(ControlRole control, JobToken* job) {
  return gate_.Run(job, [&] {
    // The path is read straight from the box's text, without passing through local text.
    if (control == controls::kDownloadFolder) return ToPath(c_.downloadFolder->text());
    return std::filesystem::path();
  });
}

void QtWindowLayer::SetPath(ControlRole control, const std::filesystem::path& path, JobToken* job) {
  gate_.Run(job, [&] {
    if (control == controls::kDownloadFolder) c_.downloadFolder->setText(FromPath(path));
    return 0;
  });
}

void QtWindowLayer::SetText(ControlRole control, const Text& text, JobToken* job) {
  gate_.Run(job, [&] {
    if (control == controls::kIdBuffer) c_.idBuffer->SetRawText(text);
    if (control == controls::kDownloadFolder) c_.downloadFolder->setText(FromLocal(text));
    if (control == controls::kAnchorNumber) c_.anchorNumber->setText(FromLocal(text));
    if (control == controls::kStatusLine) c_.statusLine->setText(FromLocal(text));
    return 0;
  });
}

void QtWindowLayer::AppendText(ControlRole control, const Text& text, JobToken* job) {
  gate_.Run(job, [&] {
    if (control == controls::kIdBuffer) c_.idBuffer->AppendRawText(text);
    return 0;
  });
}

void QtWindowLayer::SetCaption(ControlRole control, const Text& text, JobToken* job) {
  gate_.Run(job, [&] {
    if (control == controls::kSongGroup) c_.songGroup->setTitle(FromLocal(text));
    return 0;
  });
}

void QtWindowLayer::SetTextColour(ControlRole control, Colour colour, JobToken* job) {
  gate_.Run(job, [&] {
    if (control == controls::kStatusLine) {
      QPalette p = c_.statusLine->palette();
      p.setColor(QPalette::WindowText,
                 QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
      c_.statusLine->setPalette(p);
    }
    return 0;
  });
}

void QtWindowLayer::ClearRows(JobToken* job) {
  gate_.Run(job, [&] {
    c_.songList->clear();
    return 0;
  });
}

void QtWindowLayer::AppendRow(JobToken* job) {
  gate_.Run(job, [&] {
    // Each new row has five empty cells; its flags allow selection but no editing.
    auto* item = new QTreeWidgetItem(QStringList(5, QString()));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    c_.songList->addTopLevelItem(item);
    return 0;
  });
}

void QtWindowLayer::SetCell(int row, int column, const Text& text, JobToken* job) {
  gate_.Run(job, [&] {
    // Out-of-range cells are skipped here and read as empty text in CellText.
    if (CellInTable(row, column, static_cast<size_t>(c_.songList->topLevelItemCount())))
      c_.songList->topLevelItem(row)->setText(column, FromLocal(text));
    return 0;
  });
}

Text QtWindowLayer::CellText(int row, int column, JobToken* job) {
  return gate_.Run(job, [&] {
    if (!CellInTable(row, column, static_cast<size_t>(c_.songList->topLevelItemCount())))
      return Text();
    return ToLocal(c_.songList->topLevelItem(row)->text(column));
  });
}

int QtWindowLayer::RowCount(JobToken* job) {
  return gate_.Run(job, [&] { return c_.songList->topLevelItemCount(); });
}

std::vector<int> QtWindowLayer::SelectedRows(JobToken* job) {
  return gate_.Run(job, [&] {
    std::vector<int> rows;
    for (QTreeWidgetItem* item : c_.songList->selectedItems())
      rows.push_back(c_.songList->indexOfTopLevelItem(item));
    // selectedItems comes in selection order; sorting gives rising row numbers, so picking rows 5
    // then 2 yields {2, 5}.
    std::sort(rows.begin(), rows.end());
    return rows;
  });
}

MessageId QtWindowLayer::OpenMessage(const Text& text, const Text& title,
                                     std::function<void()> closed, JobToken* job) {
  return gate_.Run(job, [&]() -> MessageId {
    const QString caption = FromLocal(ShownMessageTitle(title));
    auto* box = new QMessageBox(QMessageBox::NoIcon, caption, FromLocal(text), QMessageBox::Ok);
    // The box deletes itself once closed, and its finished handler removes it from boxes_.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->setWindowModality(Qt::NonModal);
    // Ids only rise, so a closed box's id is never reused.
    const MessageId id = nextBox_++;
    boxes_[id] = box;
    QObject::connect(box, &QMessageBox::finished, this, [this, id, closed] {
      boxes_.erase(id);
      if (closed) closed();
    });
    box->show();
    return id;
  });
}

void QtWindowLayer::CloseMessage(MessageId id) {
  auto close = [this, id] {
    auto it = boxes_.find(id);
    if (it == boxes_.end()) return;
    QPointer<QMessageBox> box = it->second;
    boxes_.erase(it);
    if (box) {
      // Disconnecting first keeps finished from running the closed callback, or erasing again,
      // when the close is requested here.
      box->disconnect(this);
      box->close();
    }
  };
  // On the window thread the box closes at once; from elsewhere the close is queued without
  // waiting for it.
  if (QThread::currentThread() == thread()) {
    close();
  } else {
    QMetaObject::invokeMethod(this, close, Qt::QueuedConnection);
  }
}

std::vector<QMessageBox*> QtWindowLayer::OpenBoxes() const {
  std::vector<QMessageBox*> out;
  for (const auto& [id, box] : boxes_) {
    // Boxes already deleted are left out.
    if (box) out.push_back(box);
  }
  return out;
}

}  // namespace quorrin::qt
