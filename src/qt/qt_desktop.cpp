/*
 * Fills a Shell with the real Qt services and implements the commands' Desktop over any Shell.
 * Text and paths are converted between UTF-8 and QString on the way. The chooser and messages take
 * the window as parent.
 */
#include "qt/qt_desktop.h"

#include <QApplication>
#include <QMessageBox>

#include "qt/local_qt.h"
#include "qt/platform_shell.h"
#include "ui/window_layer.h"

namespace quorrin::qt {

Shell DesktopShell() {
  Shell shell;
  shell.openAddress = qt::OpenAddress;
  shell.chooseFolder = qt::ChooseFolder;
  shell.copyToClipboard = qt::CopyToClipboard;
  shell.openFolder = qt::OpenFolder;
  shell.showModal = [](QWidget*, const QString& text, const QString& title) {
    // An empty title becomes kDefaultMessageTitle; exec holds the caller until the box is closed.
    QMessageBox box(QMessageBox::NoIcon, title.isEmpty() ? FromUtf8(kDefaultMessageTitle) : title,
                    text, QMessageBox::Ok);
    box.exec();
  };
  return shell;
}

void QtDesktop::OpenAddress(const Utf8& address) {
  shell_.openAddress(FromUtf8(address));
}

std::filesystem::path QtDesktop::ChooseFolder(const Utf8& prompt) {
  return ToPath(shell_.chooseFolder(window_, FromUtf8(prompt)));
}

void QtDesktop::CopyToClipboard(const Utf8& text) {
  shell_.copyToClipboard(FromUtf8(text));
}

void QtDesktop::OpenFolder(const std::filesystem::path& folder) {
  // Called from a job's worker: the desktop is reached from the window thread.
  const QString shown = FromPath(folder);
  QMetaObject::invokeMethod(
      qApp, [open = shell_.openFolder, shown] { open(shown); }, Qt::QueuedConnection);
}

void QtDesktop::ShowModal(const Utf8& text, const Utf8& title) {
  shell_.showModal(window_, FromUtf8(text), FromUtf8(title));
}

}  // namespace quorrin::qt
