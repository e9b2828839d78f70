/*
 * Reads the follow view's number field and list selection, refills the list from rows of text, and
 * runs calls on the list's thread, doing nothing when a control is absent.
 */
#include "qt/follow_view.h"

#include <QThread>

#include <algorithm>

#include "qt/local_qt.h"

namespace quorrin::qt {

Utf8 QtFollowView::NumberText() {
  return number_ ? Utf8(number_->text().toStdString()) : Utf8();
}

std::vector<int> QtFollowView::SelectedRows() {
  std::vector<int> rows;
  if (!list_) return rows;
  for (QTreeWidgetItem* item : list_->selectedItems())
    rows.push_back(list_->indexOfTopLevelItem(item));
  // Sorted, so the indices come in list order whatever order the items were selected in.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void QtFollowView::ShowRows(const std::vector<ui::FollowRow>& rows) {
  if (!list_) return;
  list_->clear();
  QList<QTreeWidgetItem*> items;
  for (const ui::FollowRow& row : rows) {
    auto* item = new QTreeWidgetItem();
    // Each text of a row fills the column of the same index.
    for (size_t c = 0; c < row.size(); ++c) item->setText(static_cast<int>(c), FromUtf8(row[c]));
    items.push_back(item);
  }
  list_->addTopLevelItems(items);
}

void QtFollowView::OnWindowThread(std::function<void()> call) {
  QTreeWidget* list = list_;
  if (!list) return;
  // On the list's own thread the call runs at once; any other thread queues it.
  if (QThread::currentThread() == list->thread()) {
    call();
  } else {
    // Queued to the list: dropped with it when the window is gone first.
    QMetaObject::invokeMethod(list, std::move(call), Qt::QueuedConnection);
  }
}

}  // namespace quorrin::qt
