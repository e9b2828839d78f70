// Quorrin: collects lists of shenqu works from the YY platform's pages and
// downloads the chosen videos.
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPixmap>
#include <cstdio>
#include <string_view>

#include "qt/main_window.h"
#include "qt/pictures.h"
#include "qt/platform_shell.h"
#include "qt/platform_signals.h"
#include "ui/hosts.h"
#include "ui/program_about.h"

namespace {

constexpr const char* kUsage =
    "Usage: quorrin [QT-OPTIONS]\n"
    "\n"
    "Opens the Quorrin window, which collects lists of shenqu works from the YY\n"
    "platform and downloads the chosen videos. The terminal program is\n"
    "quorrin-cli (quorrin-cli --help).\n"
    "\n"
    "  -h, --help     show this text\n"
    "  --version      show the version\n"
    "\n"
    "Qt's own options (-platform, -style ...) are taken as Qt takes them.\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so they need no display.
  for (int i = 1; i < argc; ++i) {
    // The first match in argument order wins, so "quorrin --version --help" prints only the
    // version, and no window is made.
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::fputs(quorrin::ui::VersionText("quorrin").c_str(), stdout);
      return 0;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quorrin");
  QApplication::setWindowIcon(QIcon(QPixmap::fromImage(quorrin::qt::AppIconImage(64))));
  // The current folder becomes the program's own folder, so relative paths used later resolve
  // beside the executable, not where it was started.
  QDir::setCurrent(quorrin::qt::ProgramFolder());

  quorrin::qt::QtWindowLayer layer;
  std::unique_ptr<quorrin::JobControl> control = quorrin::CreateWorkerRegistry();
  int status = 0;
  {
    quorrin::qt::MainWindow window(quorrin::CompiledHosts(), layer, *control,
                                   quorrin::qt::DesktopShell());
    quorrin::qt::CloseOnTerminationSignals(&window);
    window.show();
    // Called after show; if the created event refuses to run, it only queues a close, which takes
    // effect once exec starts.
    window.OnCreated();
    status = app.exec();
    quorrin::qt::ServeUntilJobsLeft(*control, std::chrono::seconds(2));
  }
  return status;
}
