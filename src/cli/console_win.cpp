#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "cli/console.h"

namespace quorrin::cli {
namespace {

std::atomic<bool> interrupted{false};
// Set once, before the handler is installed; the handler runs it.
std::function<void()> waker;

// The console's output code page before the program changed it; 0 when the
// program has no console or left it alone.
UINT savedOutputCodePage = 0;

void RestoreOutputCodePage() {
  if (savedOutputCodePage != 0) SetConsoleOutputCP(savedOutputCodePage);
}

// The system ends the program this long after the console closed.
constexpr DWORD kCloseGraceMillis = 5000;

// Runs on a thread of its own that the system starts for the event. Every
// event asks for the same clean stop: a second Ctrl+C must not kill the
// program while the first one's stop removes the part file.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      interrupted.store(true);
      if (waker) waker();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The program ends when this returns: wait here while the main thread
      // stops the job and exits, which ends this thread with it.
      interrupted.store(true);
      if (waker) waker();
      Sleep(kCloseGraceMillis);
      return TRUE;
    default:
      return FALSE;
  }
}

Utf8 FromWide(const wchar_t* wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return Utf8();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<size_t>(n - 1));
  return Utf8(std::move(out));
}

}  // namespace

std::vector<Utf8> CommandLineArguments(int, char**) {
  // The narrow arguments are in the ANSI code page and lose what it cannot
  // hold (a folder name in another script); the wide ones keep everything.
  std::vector<Utf8> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return args;
  for (int i = 1; i < count; ++i) args.push_back(FromWide(wide[i]));
  LocalFree(wide);
  return args;
}

void PrepareConsole() {
  // The code page belongs to the console the user goes on typing in: it is
  // put back when the program ends.
  const UINT before = GetConsoleOutputCP();
  if (before != 0 && before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    savedOutputCodePage = before;
    std::atexit(RestoreOutputCodePage);
  }
  // Rows end in "\n" on every system, as the tools that read them expect;
  // a console starts a new line for it as well.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool StandardErrorIsTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}

int StandardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

void CatchInterrupts(std::function<void()> wake) {
  waker = std::move(wake);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

Interruption Interrupted() {
  // A gone reader shows as a failed write (EPIPE), not as an event.
  return interrupted.load() ? Interruption::kStop : Interruption::kNone;
}

}  // namespace quorrin::cli
