// The tab 关注's list and number box as the follow commands see them: the
// box's text, the list's selected rows, and rows drawn as they are given.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

#include "ui/follow_tab.h"

namespace quorrin::qt {

class QtFollowView : public ui::FollowView {
 public:
  void Attach(QLineEdit* number, QTreeWidget* list) {
    number_ = number;
    list_ = list;
  }
  Utf8 NumberText() override;
  std::vector<int> SelectedRows() override;
  void ShowRows(const std::vector<ui::FollowRow>& rows) override;
  void OnWindowThread(std::function<void()> call) override;

 private:
  QPointer<QLineEdit> number_;
  QPointer<QTreeWidget> list_;
};

}  // namespace quorrin::qt
