// The tab 关于: the about page fetched and made text on a thread of its own,
// so that no page can hold the window, then shown on the window thread.
#include "win32/main_window.h"

#include "ui/about_text.h"
#include "ui/startup.h"
#include "win32/wide_text.h"
#include "win32/window_ids.h"

namespace quorrin::win32 {

void MainWindow::LoadAboutPage() {
  if (app_.hosts.update.empty() || aboutFetch_.joinable()) return;
  aboutFetch_ = std::thread([this, hosts = app_.hosts, window = hwnd_] {
    // Fetched and made text here, so that no page can hold the window.
    Utf8 text = ui::AboutPageText(ui::FetchAboutPage(hosts, aboutStop_.get_token()));
    if (text.empty() || aboutStop_.stop_requested()) return;
    {
      std::lock_guard<std::mutex> lock(aboutMutex_);
      aboutText_ = std::move(text);
    }
    PostMessageW(window, kAboutReady, 0, 0);
  });
}

void MainWindow::ShowAboutPage() {
  Utf8 text;
  {
    std::lock_guard<std::mutex> lock(aboutMutex_);
    text = aboutText_;
  }
  if (about_ && !text.empty()) SetWindowTextW(about_, Wide(text).c_str());
}

}  // namespace quorrin::win32
