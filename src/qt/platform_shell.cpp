/*
 * Wraps QDesktopServices, QFileDialog, the clipboard, QCoreApplication and QStandardPaths as plain
 * QString functions that the shell and main use.
 */
#include "qt/platform_shell.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QUrl>

namespace quorrin::qt {

void OpenAddress(const QString& address) {
  // fromUserInput also takes an address written without a scheme.
  QDesktopServices::openUrl(QUrl::fromUserInput(address));
}

void OpenFolder(const QString& folder) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

QString ChooseFolder(QWidget* parent, const QString& prompt) {
  return QFileDialog::getExistingDirectory(parent, prompt, QString(), QFileDialog::ShowDirsOnly);
}

void CopyToClipboard(const QString& text) {
  // Nothing happens when there is no clipboard.
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

QString ProgramFolder() {
  return QCoreApplication::applicationDirPath();
}

QString DefaultDownloadFolder() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  const QString home = QDir::homePath();
  // The desktop is used only when it exists and differs from home; if the desktop location is the
  // home folder itself, the result is home + "/shenqu".
  if (!desktop.isEmpty() && desktop != home && QDir(desktop).exists()) return desktop + "/shenqu";
  return home + "/shenqu";
}

}  // namespace quorrin::qt
