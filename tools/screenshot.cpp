// Shows the real window and writes a PNG of each of its tabs.
//   quorrin-screenshot OUTDIR [SITE_HOST]
// With SITE_HOST, the daily chart of that site is harvested first, so the
// song list has rows to show (three of them selected), and a second harvest is stopped part-way for
// stopped.png, which shows the status line after the stop.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QThread>
#include <QTreeWidget>

#include <cstdio>

#include "qt/main_window.h"

namespace {

void Serve(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTDIR [SITE_HOST]\n", argv[0]);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  quorrin::SiteHosts hosts = quorrin::CompiledHosts();
  if (argc > 2) hosts = {argv[2], argv[2], ""};
  quorrin::qt::QtWindowLayer layer;
  auto control = quorrin::CreateWorkerRegistry();
  int status = 0;
  {
    quorrin::qt::MainWindow window(hosts, layer, *control, quorrin::qt::DesktopShell());
    window.show();
    window.OnCreated();
    Serve(300);
    if (argc > 2) {
      window.findChild<QPushButton*>(QString::fromUtf8("按钮4"))->click();
      QElapsedTimer t;
      t.start();
      while (quorrin::RunningWorkers(*control) > 0 && t.elapsed() < 60000) Serve(50);
      auto* list = window.findChild<QTreeWidget*>(QString::fromUtf8("超级列表框1"));
      // Three rows selected (the second to the fourth), as Shift+click gives them.
      if (list->topLevelItemCount() > 1) list->setCurrentItem(list->topLevelItem(1));
      for (int r = 2; r <= 3 && r < list->topLevelItemCount(); ++r)
        list->topLevelItem(r)->setSelected(true);
    }
    auto* tabs = window.findChild<QWidget*>(QString::fromUtf8("选择夹1"))->findChild<QTabBar*>();
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      Serve(200);
      const QString file = out + QString("/tab-%1.png").arg(i + 1);
      if (!window.grab().save(file)) status = 1;
      std::printf("%s\n", file.toLocal8Bit().constData());
    }
    if (argc > 2) {
      tabs->setCurrentIndex(0);
      window.findChild<QPushButton*>(QString::fromUtf8("按钮4"))->click();
      Serve(1000);
      for (QAction* action : window.songMenu()->actions()) {
        if (action->text() == QString::fromUtf8("停止当前进行操作")) action->trigger();
      }
      Serve(700);
      const QString file = out + "/stopped.png";
      if (!window.grab().save(file)) status = 1;
      std::printf("%s\n", file.toLocal8Bit().constData());
    }
    window.close();
    quorrin::qt::ServeUntilJobsLeft(*control, std::chrono::seconds(2));
  }
  return status;
}
