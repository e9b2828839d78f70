#include <errno.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "cli/console.h"

namespace quorrin::cli {
namespace {

// The first signal caught; lock-free, so the handler may set it.
std::atomic<int> interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Written by the handler, read by the thread that runs the waker: a write to
// a pipe is all a handler may safely do to wake a thread.
int wakePipe[2] = {-1, -1};

void OnInterrupt(int signal) {
  int none = 0;
  interrupted.compare_exchange_strong(none, signal);
  if (wakePipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(wakePipe[1], &byte, 1);
  }
}

}  // namespace

std::vector<Utf8> CommandLineArguments(int argc, char** argv) {
  // Linux passes arguments as the bytes typed, UTF-8 in any current locale.
  std::vector<Utf8> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(std::string(argv[i]));
  return args;
}

void PrepareConsole() {}

bool StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

int StandardErrorColumns() {
  struct winsize size = {};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

void CatchInterrupts(std::function<void()> wake) {
  if (pipe(wakePipe) == 0) {
    // Lives as long as the program: it sleeps in read() between signals.
    std::thread([wake = std::move(wake)] {
      char byte;
      while (read(wakePipe[0], &byte, 1) == 1 || errno == EINTR) wake();
    }).detach();
  }
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // The handler stays: a second Ctrl+C while the first one's stop removes
  // the part file must not kill the program half-way. A closed terminal
  // (SIGHUP) and a gone reader (SIGPIPE, after which writes fail with EPIPE)
  // stop the same way.
  action.sa_flags = SA_RESTART;
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaction(s, &action, nullptr);
}

Interruption Interrupted() {
  const int signal = interrupted.load();
  if (signal == 0) return Interruption::kNone;
  return signal == SIGPIPE ? Interruption::kReaderGone : Interruption::kStop;
}

}  // namespace quorrin::cli
