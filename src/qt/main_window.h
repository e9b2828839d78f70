// The one window on Qt: widgets built from the window description, their
// events bound to the commands, and the created and close events.
#pragma once

#include <QWidget>

#include <atomic>
#include <stop_token>
#include <thread>

#include "jobs/job_control.h"
#include "qt/follow_view.h"
#include "qt/qt_desktop.h"
#include "qt/qt_window_layer.h"
#include "ui/commands.h"
#include "ui/follow_tab.h"
#include "ui/hosts.h"

class QTimer;
class QMenu;
class QTextBrowser;

namespace quorrin::qt {

class MainWindow : public QWidget {
 public:
  MainWindow(SiteHosts hosts, QtWindowLayer& layer, JobControl& control, Shell shell);
  ~MainWindow() override;

  // The window's created event: theme, idle flag, update check.
  void OnCreated();
  // One tick of the status line's recolouring timer.
  void RecolourStatusLine();

  QtWindowLayer& layer() { return layer_; }
  JobControl& jobs() { return app_.jobs; }
  // The rows the list control shows.
  SongList& songs() { return *app_.songs; }
  QMenu* songMenu() const { return menu_; }
  const SiteHosts& hosts() const { return app_.hosts; }
  // The tab 关注's state: the followed anchors.
  ui::FollowTab& followTab() { return follow_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BindCommands();
  void BindFollowTab();
  void ShowSongMenu(const QPoint& at);
  void LoadAboutPage();

  QtWindowLayer& layer_;
  QtDesktop desktop_;
  ui::App app_;
  ui::JobsShownIn shown_;
  QtFollowView followView_;
  ui::FollowTab follow_;
  QMenu* menu_ = nullptr;
  QTimer* timer_ = nullptr;
  QTextBrowser* about_ = nullptr;
  std::stop_source aboutStop_;  // ends the about page's fetch when the window goes
  std::thread aboutFetch_;
};

// Drains the window thread's events until every worker has left (at most
// `limit`), then releases job control. For the end of the program.
void ServeUntilJobsLeft(JobControl& control, std::chrono::milliseconds limit);

}  // namespace quorrin::qt
