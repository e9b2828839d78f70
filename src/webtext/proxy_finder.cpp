/*
 * Finds the proxy for an address: the environment first, then the desktop's settings, with the
 * answer cached in known_ per scheme, host and port. The cache is read and written under mutex_,
 * and the lookups between those steps run without the lock. The desktop query runs on a detached
 * thread, so a stop request can return at once without waiting for it. Only completed answers are
 * stored.
 */
#include "webtext/proxy_finder.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>

#include "webtext/proxy_rules.h"

namespace quorrin {
namespace {

// How often the waiting caller wakes to check for a stop, so a stop is noticed within about 25 ms.
constexpr auto kPoll = std::chrono::milliseconds(25);

// DesktopProxy on a thread of its own, so that a stop need not wait for it:
// unset once a stop is requested, and the thread finishes alone.
std::optional<std::string> AskDesktop(const std::string& address, const std::string& scheme,
                                      const std::string& host, const std::stop_token& stop) {
  struct Answer {
    std::mutex mutex;
    std::condition_variable arrived;
    bool done = false;
    std::string proxy;
  };
  // Shared rather than local: after a stop the detached thread outlives this call and still writes
  // into the answer.
  auto answer = std::make_shared<Answer>();
  std::thread([answer, address, scheme, host] {
    std::string proxy = DesktopProxy(address, scheme, host);
    std::lock_guard<std::mutex> lock(answer->mutex);
    answer->proxy = std::move(proxy);
    answer->done = true;
    answer->arrived.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(answer->mutex);
  // wait_for returns true once done is set; a false return means the poll interval passed, so the
  // stop token is checked before waiting again.
  while (!answer->arrived.wait_for(lock, kPoll, [&] { return answer->done; })) {
    if (stop.stop_requested()) return std::nullopt;
  }
  return answer->proxy;
}

}  // namespace

std::optional<std::string> ProxyFinder::For(const std::string& address, const std::string& scheme,
                                            const std::string& host, const std::string& port,
                                            const std::stop_token& stop) {
  const std::string key = scheme + "://" + host + ":" + port;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A cached "" means a direct connection and is returned as such.
    if (auto it = known_.find(key); it != known_.end()) return it->second;
  }
  const EnvironmentLookup env = ProcessEnvironment();
  std::optional<std::string> proxy = EnvironmentProxy(scheme, host, env);
  // When the environment names nothing and the desktop cannot name a proxy here, the answer is
  // direct (""), and that answer is cached too.
  if (!proxy) proxy = DesktopMayNameProxy(env) ? AskDesktop(address, scheme, host, stop) : "";
  // A cancelled lookup stores nothing, so a later call asks again.
  if (!proxy) return std::nullopt;
  // The lock was released during the lookup, so two callers may resolve the same key at once; the
  // later write simply replaces the earlier one.
  std::lock_guard<std::mutex> lock(mutex_);
  known_[key] = *proxy;
  return proxy;
}

}  // namespace quorrin
