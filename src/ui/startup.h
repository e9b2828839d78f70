// Start-up and close as steps that a front end calls from its events.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "ui/commands.h"
#include "webtext/fetch.h"

namespace quorrin::ui {

enum class UpdateVerdict { kRun, kUpdate };

// The longest update flag, blanks around it not counted.
inline constexpr size_t kUpdateFlagMaxBytes = 8;

// Reads "http://" + host + "/yy.txt", waiting at most `limit`, and gives
// UpdateFlagVerdict of the answer. An empty host or no answer in time lets
// the program run on, so it also starts offline.
UpdateVerdict CheckUpdateFlag(const std::string& updateHost,
                              std::chrono::milliseconds limit = std::chrono::seconds(5));

// Only a whole 2xx answer whose body, blanks trimmed, is short plain text
// (1 to kUpdateFlagMaxBytes bytes, no markup, no control character) other
// than "1" asks for an update. Anything else (an error status, a broken
// answer, an HTML page such as a captive portal's login) lets the program run.
UpdateVerdict UpdateFlagVerdict(const FetchResult& answer);

// The window's created event: the skin (the front end's own look), the busy
// flag idle, then `running` (the front end starts its timer and the about
// page), then the update check. When an update is asked for, tells the user,
// opens the update page and gives false: the front end then closes the window.
bool WindowCreated(App& app, const std::function<void(int skin)>& applySkin,
                   const std::function<void()>& running,
                   std::chrono::milliseconds updateLimit = std::chrono::seconds(5));

// The download folder the window starts with: the one the settings remember
// (settings.h), else `fallback`, the platform's default.
std::filesystem::path StartFolder(const std::filesystem::path& fallback);

// The window is about to go: every job still running is ended.
void EndJobsOnClose(App& app);

// After the message loop: waits up to `limit` for the ended workers to leave,
// calling `serveWindow` meanwhile (an ended worker may be waiting for one
// window call), then releases job control.
void WaitForJobsAtExit(JobControl& jobs, const std::function<void()>& serveWindow,
                       std::chrono::milliseconds limit);

// The about page (UTF-8 HTML); empty when there is no update host or it
// cannot be fetched, so that the built-in about text stays.
Utf8 FetchAboutPage(const SiteHosts& hosts, std::stop_token stop = {});

}  // namespace quorrin::ui
