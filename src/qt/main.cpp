// Quorrin: collects lists of shenqu works from the YY platform's pages and
// downloads the chosen videos.
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPixmap>

#include "qt/main_window.h"
#include "qt/pictures.h"
#include "qt/platform_shell.h"
#include "qt/platform_signals.h"
#include "ui/hosts.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quorrin");
  QApplication::setWindowIcon(QIcon(QPixmap::fromImage(quorrin::qt::AppIconImage(64))));
  QDir::setCurrent(quorrin::qt::ProgramFolder());

  quorrin::qt::QtWindowLayer layer;
  std::unique_ptr<quorrin::JobControl> control = quorrin::CreateWorkerRegistry(layer);
  int status = 0;
  {
    quorrin::qt::MainWindow window(quorrin::CompiledHosts(), layer, *control,
                                   quorrin::qt::DesktopShell());
    quorrin::qt::CloseOnTerminationSignals(&window);
    window.show();
    window.OnCreated();
    status = app.exec();
    quorrin::qt::ServeUntilJobsLeft(*control, std::chrono::seconds(2));
  }
  return status;
}
