/*
 * Tests how a proxy is chosen and used. Rule functions (EnvironmentProxy, NoProxyCovers,
 * ProxyFromList, BypassCovers, DesktopMayNameProxy) are checked against tables with a fake
 * environment built by Given. End-to-end Fetch calls then go through a logging TestProxy, under
 * proxy variables set only for that fetch, and then through the desktop settings of each platform.
 * A single proxy serves several cases, so its log is compared as a difference between before and
 * after each fetch. A proxy on a refused port stands in the rows where a fetch must succeed only
 * if that proxy is not used.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "support/scoped_environment.h"
#include "support/test_proxy.h"
#include "support/test_server.h"
#include "support/windows_proxy_settings.h"
#include "webtext/fetch.h"
#include "webtext/proxy_finder.h"
#include "webtext/proxy_rules.h"

namespace quorrin {
namespace {

using namespace std::chrono_literals;
using test::ScopedEnvironment;
using test::TestProxy;
using test::TestServer;

// The map is captured by value so the lookup stays valid after the argument is gone. A missing
// name gives nullopt, so rule functions can be tested without touching the process environment.
EnvironmentLookup Given(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ProxyRules, TheEnvironmentAsLibcurlReadsIt) {
  const std::optional<std::string> none;
  // The expected value tells three outcomes apart. nullopt means no variable applies, "" means
  // no_proxy exempts the host, and anything else is the chosen proxy. In "no_proxy exempts", for
  // example, http_proxy applies to v.example.org but example.org covers it, giving "".
  const struct {
    const char* name;
    std::map<std::string, std::string> vars;
    const char* scheme;
    const char* host;
    std::optional<std::string> proxy;
  } cases[] = {
      {"nothing set", {}, "http", "a.example", none},
      {"http_proxy", {{"http_proxy", "http://p:3128"}}, "http", "a.example", "http://p:3128"},
      {"http_proxy is not for https",
       {{"http_proxy", "http://p:3128"}},
       "https",
       "a.example",
       none},
      // A CGI program gets the request's Proxy header as HTTP_PROXY.
      {"HTTP_PROXY is never read", {{"HTTP_PROXY", "http://p:3128"}}, "http", "a.example", none},
      {"HTTPS_PROXY", {{"HTTPS_PROXY", "http://s:1"}}, "https", "a.example", "http://s:1"},
      {"https_proxy first",
       {{"https_proxy", "http://s:1"}, {"HTTPS_PROXY", "http://S:2"}},
       "https",
       "a.example",
       "http://s:1"},
      {"all_proxy", {{"all_proxy", "socks5://a:1"}}, "http", "a.example", "socks5://a:1"},
      {"the scheme's own over all_proxy",
       {{"all_proxy", "http://a:1"}, {"http_proxy", "http://h:2"}},
       "http",
       "a.example",
       "http://h:2"},
      {"empty is unset",
       {{"http_proxy", ""}, {"ALL_PROXY", "http://a:1"}},
       "http",
       "x",
       "http://a:1"},
      {"no_proxy exempts",
       {{"http_proxy", "http://p:1"}, {"no_proxy", "example.org"}},
       "http",
       "v.example.org",
       ""},
      {"NO_PROXY exempts",
       {{"http_proxy", "http://p:1"}, {"NO_PROXY", "127.0.0.1"}},
       "http",
       "127.0.0.1",
       ""},
      {"no_proxy for others",
       {{"http_proxy", "http://p:1"}, {"no_proxy", "example.org"}},
       "http",
       "example.com",
       "http://p:1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EnvironmentProxy(c.scheme, c.host, Given(c.vars)), c.proxy) << c.name;
}

TEST(ProxyRules, NoProxyList) {
  // Names match whole or at a dot boundary, so example.org covers v.example.org but not
  // badexample.org. Case and a trailing dot are ignored. Addresses match only whole or by a CIDR
  // range: a prefix of 33 matches nothing, and an IPv4 entry does not cover its IPv4-mapped IPv6
  // form.
  const struct {
    const char* list;
    const char* host;
    bool covered;
  } cases[] = {
      {"*", "anything.example", true},
      {"example.org", "example.org", true},
      {"example.org", "v.example.org", true},
      {".example.org", "v.example.org", true},
      {".example.org", "example.org", true},
      {"example.org", "badexample.org", false},
      {"example.org", "example.org.evil", false},
      {"a.test, example.org", "EXAMPLE.ORG", true},
      {"a.test,,b.test", "b.test", true},
      {"localhost,127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"::1", "[::1]", true},
      {"example.org", "example.org.", true},
      {"", "example.org", false},
      {"*.example.org", "v.example.org", false},  // no wildcards but "*" alone, as libcurl
      // Addresses are compared whole, or by a range, never by a piece of their text.
      {"0.0.1", "127.0.0.1", false},
      {"27.0.0.1", "127.0.0.1", false},
      {".0.0.1", "127.0.0.1", false},
      {"127.0.0.0/8", "127.4.5.6", true},
      {"127.0.0.1/32", "127.0.0.1", true},
      {"10.0.0.0/8", "127.0.0.1", false},
      {"0.0.0.0/0", "192.168.1.1", true},
      {"127.0.0.0/33", "127.0.0.1", false},
      {"127.0.0.1", "127.0.0.1.example.org", false},
      {"::1/128", "[::1]", true},
      {"fe80::/10", "[fe80::1]", true},
      {"fe80::/10", "[fec0::1]", false},
      {":1", "[::1]", false},
      {"[0:0:0:0:0:0:0:1]", "[::1]", true},
      {"::ffff:127.0.0.1", "[::ffff:7f00:1]", true},
      {"127.0.0.1", "[::ffff:127.0.0.1]", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NoProxyCovers(c.list, c.host), c.covered) << c.list << " / " << c.host;
}

TEST(ProxyRules, WindowsProxyList) {
  const struct {
    const char* list;
    const char* scheme;
    const char* proxy;
  } cases[] = {
      {"proxy:8080", "http", "http://proxy:8080"},
      {"proxy:8080", "https", "http://proxy:8080"},
      {"http=h:80;https=s:443", "http", "http://h:80"},
      {"http=h:80;https=s:443", "https", "http://s:443"},
      {"http=h:80", "https", ""},
      {"HTTPS=s:443 ftp=f:21", "https", "http://s:443"},
      {"socks=k:1080", "http", ""},
      {"http=h:80;;", "http", "http://h:80"},
      {"https=https://s:443", "https", "https://s:443"},
      {"", "http", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProxyFromList(c.list, c.scheme), c.proxy) << c.list << " / " << c.scheme;
}

TEST(ProxyRules, WindowsBypassList) {
  // "<local>" covers only names without a dot. "*" matches any run of characters anywhere in an
  // entry. Entries are split by ";" with spaces trimmed, and case is ignored.
  const struct {
    const char* list;
    const char* host;
    bool covered;
  } cases[] = {
      {"<local>", "intranet", true},
      {"<local>", "intranet.example", false},
      {"<local>", "10.0.0.1", false},
      {"192.168.*", "192.168.1.20", true},
      {"192.168.*", "10.192.168.1", false},
      {"*.example.org", "v.example.org", true},
      {"*.example.org", "example.org", false},
      {"*example*", "my.example.org", true},
      {"a.test;*.corp", "HOST.CORP", true},
      {"a.test;  b.test", "b.test", true},
      {"a.test", "a.test.evil", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbYd", false},
      {"", "a.test", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BypassCovers(c.list, c.host), c.covered) << c.list << " / " << c.host;
  // Matching stays linear on a hostile list.
  EXPECT_FALSE(BypassCovers(std::string(2000, '*') + "x", std::string(250, 'a')));
}

// Fetch with the system's proxy, the environment set as given.
FetchResult FetchWithEnvironment(const Text& address,
                                 const std::map<std::string, std::string>& vars,
                                 const FetchOptions& options = {}) {
  // Proxy variables are cleared before the given ones are set, so only vars steer the fetch. env
  // stays in scope until Fetch returns.
  ScopedEnvironment env;
  test::ClearProxyEnvironment(env);
  for (const auto& [name, value] : vars) env.Set(name, value);
  return Fetch(address, options);
}

TEST(FetchProxy, TheServerSeesTheSameRequestThroughTheProxy) {
  TestServer server;
  server.Serve("/page", "hello");
  TestProxy proxy;
  // The same request is made directly and then through a proxy chosen in the options, so the
  // server's two log entries can be compared.
  const FetchResult direct = FetchWithEnvironment(server.Url("/page?a=1"), {});
  FetchOptions options;
  options.network.proxy = proxy.Url();
  const FetchResult proxied = Fetch(server.Url("/page?a=1"), options);
  EXPECT_EQ(direct.body.value, "hello");
  EXPECT_EQ(proxied.body.value, "hello");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].requestLine, requests[0].requestLine);
  EXPECT_EQ(requests[1].requestLine, "GET /page?a=1 HTTP/1.0");
  auto sorted = [](auto headers) {
    std::sort(headers.begin(), headers.end());
    return headers;
  };
  // The origin server must see the same request line and the same headers either way. Only the
  // proxy sees the absolute form.
  EXPECT_EQ(sorted(requests[1].headers), sorted(requests[0].headers));
  // The proxy got the absolute form.
  EXPECT_EQ(proxy.RequestLines(),
            std::vector<std::string>{"GET http://" + server.host() + "/page?a=1 HTTP/1.0"});
}

TEST(FetchProxy, TheEnvironmentIsHonoured) {
  TestServer server;
  server.Serve("/page", "hello");
  TestProxy proxy;
  const std::string dead = "http://127.0.0.1:" + std::to_string(test::RefusedPort());
  const std::string line = "GET http://" + server.host() + "/page HTTP/1.0";
  const struct {
    const char* name;
    std::map<std::string, std::string> vars;
    bool viaProxy;
  } cases[] = {
      {"http_proxy", {{"http_proxy", proxy.Url()}}, true},
      {"all_proxy", {{"all_proxy", proxy.Url()}}, true},
      {"https_proxy only", {{"https_proxy", dead}}, false},
      {"no_proxy names the host",
       {{"http_proxy", dead}, {"no_proxy", "localhost,127.0.0.1"}},
       false},
      {"no_proxy of another host",
       {{"http_proxy", proxy.Url()}, {"no_proxy", "example.org"}},
       true},
  };
  for (const auto& c : cases) {
    // The log length before each case lets the proxy be shared across the cases.
    const size_t before = proxy.Log().size();
    // The dead proxy in some rows would make the fetch fail if it were used, so getting "hello"
    // proves the connection was direct.
    const FetchResult r = FetchWithEnvironment(server.Url("/page"), c.vars);
    EXPECT_EQ(r.body.value, "hello") << c.name;
    EXPECT_EQ(proxy.Log().size() - before, c.viaProxy ? 1u : 0u) << c.name;
    if (c.viaProxy && !proxy.Log().empty()) {
      EXPECT_EQ(proxy.Log().back().requestLine, line) << c.name;
    }
  }
}

TEST(FetchProxy, AChosenProxyWinsOverTheEnvironment) {
  TestServer server;
  server.Serve("/page", "hello");
  TestProxy proxy;
  const std::string dead = "http://127.0.0.1:" + std::to_string(test::RefusedPort());
  FetchOptions options;
  // A proxy set in the options overrides both http_proxy and no_proxy.
  options.network.proxy = proxy.Url();
  // Even a host no_proxy names goes through the chosen proxy.
  EXPECT_EQ(FetchWithEnvironment(server.Url("/page"),
                                 {{"http_proxy", dead}, {"no_proxy", "127.0.0.1"}}, options)
                .body.value,
            "hello");
  EXPECT_EQ(proxy.Log().size(), 1u);
  // An empty proxy in the options forces a direct connection even though http_proxy names a dead
  // proxy. The proxy log stays at 1, while the server counts both fetches.
  options.network.proxy = "";  // a direct connection
  EXPECT_EQ(FetchWithEnvironment(server.Url("/page"), {{"http_proxy", dead}}, options).body.value,
            "hello");
  EXPECT_EQ(proxy.Log().size(), 1u);
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST(FetchProxy, HttpsGoesThroughATunnel) {
  const test::TlsServer server("localhost-cert.pem", "localhost-key.pem");
  ASSERT_TRUE(server.valid());
  const int port = server.port();
  TestProxy proxy;
  FetchOptions options;
  options.trustedCertificates = test::TlsFixture("localhost-cert.pem");
  const Text address("https://localhost:" + std::to_string(port) + "/");
  // https_proxy makes the fetch open a tunnel. The proxy logs only the CONNECT line, sent as
  // HTTP/1.1, and never sees the request inside the encrypted connection.
  const FetchResult r = FetchWithEnvironment(address, {{"https_proxy", proxy.Url()}}, options);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body.value, "secret");
  const auto log = proxy.Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].requestLine, "CONNECT localhost:" + std::to_string(port) + " HTTP/1.1");
}

TEST(FetchProxy, AProxysRefusalIsToldAsSuch) {
  TestServer server;
  server.Serve("/page", "hello");
  TestProxy refusing(TestProxy::Mode::kRefuse);
  TestProxy login(TestProxy::Mode::kAskLogin);
  const std::string dead = "http://127.0.0.1:" + std::to_string(test::RefusedPort());
  const std::string https = "https://127.0.0.1:" + std::to_string(server.port()) + "/page";
  const struct {
    const char* name;
    std::string proxy;
    std::string address;
    FetchFault fault;
    long status;
  } cases[] = {
      {"asks for a login, http", login.Url(), server.Url("/page").value, FetchFault::kProxyLogin,
       407},
      {"asks for a login, https", login.Url(), https, FetchFault::kProxyLogin, 0},
      {"refuses the tunnel", refusing.Url(), https, FetchFault::kProxyRefused, 0},
      {"not there", dead, server.Url("/page").value, FetchFault::kProxyUnreachable, 0},
      {"no such name", "http://proxy.does-not-resolve.invalid:3128", server.Url("/page").value,
       FetchFault::kProxyUnreachable, 0},
  };
  for (const auto& c : cases) {
    FetchOptions options;
    options.network.proxy = c.proxy;
    const FetchResult r = Fetch(Text(c.address), options);
    EXPECT_EQ(r.fault, c.fault) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_TRUE(r.body.empty()) << c.name;
  }
  // None of the failures reached the server.
  EXPECT_TRUE(server.Requests().empty());
}

// The user and password in a proxy's address (percent-decoded) go to a
// proxy that asks for Basic, from the option and from the environment alike.
TEST(FetchProxy, TheLoginInTheProxysAddressIsGivenWhenItAsks) {
  TestServer server;
  server.Serve("/page", "hello");
  // The proxy asks for Basic and accepts only the login given here. In the addresses below, %40
  // and %20 decode to the "@" and the space in that login.
  TestProxy proxy(TestProxy::Mode::kBasicLogin, "anna:p@ss word");
  const std::string at = "127.0.0.1:" + std::to_string(proxy.port());
  const struct {
    const char* name;
    std::string proxy;
    long status;
    FetchFault fault;
  } cases[] = {
      {"the right login", "http://anna:p%40ss%20word@" + at, 200, FetchFault::kNone},
      {"without a scheme", "anna:p%40ss%20word@" + at, 200, FetchFault::kNone},
      {"a wrong password", "http://anna:wrong@" + at, 407, FetchFault::kProxyLogin},
      {"no login", "http://" + at, 407, FetchFault::kProxyLogin},
  };
  for (const auto& c : cases) {
    FetchOptions options;
    options.network.proxy = c.proxy;
    const FetchResult r = Fetch(server.Url("/page"), options);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.fault, c.fault) << c.name;
    // A refused login gives 407 with kProxyLogin, and no body reaches the caller.
    EXPECT_EQ(r.body.value, c.status == 200 ? "hello" : "") << c.name;
  }
  ScopedEnvironment env;
  test::ClearProxyEnvironment(env);
  env.Set("http_proxy", "http://anna:p%40ss%20word@" + at);
  EXPECT_EQ(Fetch(server.Url("/page")).body.value, "hello");
  // Three requests reached the server: the two rows with the right login and the fetch through
  // http_proxy.
  EXPECT_EQ(server.Requests().size(), 3u);
}

TEST(DesktopProxy, OnlyADesktopSessionOrLibproxysOwnVariablesAreAsked) {
#ifdef _WIN32
  // On Windows the answer is true with an empty environment. Elsewhere, one of the listed
  // variables must be set to a non-empty value; an empty XDG_CURRENT_DESKTOP or TERM alone does
  // not count.
  EXPECT_TRUE(DesktopMayNameProxy(Given({})));
#else
  EXPECT_FALSE(DesktopMayNameProxy(Given({})));
  EXPECT_FALSE(DesktopMayNameProxy(Given({{"XDG_CURRENT_DESKTOP", ""}, {"TERM", "xterm"}})));
  for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID",
                           "KDE_FULL_SESSION", "HTTP_PROXY", "PX_CONFIG_ORDER"})
    EXPECT_TRUE(DesktopMayNameProxy(Given({{name, "x"}}))) << name;
#endif
}

#ifndef _WIN32
TEST(DesktopProxy, LibproxysSettingsOnLinux) {
  // Without a desktop session, libproxy reads the settings from its own
  // environment module: HTTP_PROXY (which libcurl's rules leave alone), a
  // proxy or "pac+" and the address of a setup script, run by its PAC plugin.
  TestServer server;
  server.Serve("/page", "hello");
  TestProxy proxy;
  server.Serve("/proxy.pac",
               "function FindProxyForURL(url, host) {\n"
               "  if (host == '127.0.0.1') return 'PROXY 127.0.0.1:" +
                   std::to_string(proxy.port()) +
                   "';\n"
                   "  return 'DIRECT';\n"
                   "}\n");
  // The script names the proxy for 127.0.0.1 and none for localhost.
  const std::string pac = "pac+" + server.Url("/proxy.pac").value;
  // The same server reached by the name localhost gets DIRECT from the script.
  const std::string byName = "http://localhost:" + std::to_string(server.port()) + "/page";
  const struct {
    const char* name;
    std::string setting;
    std::string address;
    bool viaProxy;
  } cases[] = {
      {"a manual proxy", proxy.Url(), server.Url("/page").value, true},
      {"a setup script naming the proxy", pac, server.Url("/page").value, true},
      {"a setup script saying direct", pac, byName, false},
  };
  for (const auto& c : cases) {
    ScopedEnvironment env;
    test::ClearProxyEnvironment(env);
    // Only uppercase HTTP_PROXY is set, which the environment rules ignore, so any proxy use here
    // comes from the desktop settings.
    env.Set("HTTP_PROXY", c.setting);
    const size_t before = proxy.Log().size();
    const FetchResult r = Fetch(Text(c.address));
    EXPECT_EQ(r.status, 200) << c.name;
    EXPECT_EQ(proxy.Log().size() - before, c.viaProxy ? 1u : 0u) << c.name;
  }
  // A job asks once per host and keeps the answer: a setting changed in the
  // middle of a job counts from the next job on.
  ScopedEnvironment env;
  test::ClearProxyEnvironment(env);
  env.Set("HTTP_PROXY", proxy.Url());
  FetchOptions job;
  // A network made by ForJob asks once per host and keeps the answer. The second fetch still goes
  // through the proxy after HTTP_PROXY has been changed to a dead port, giving 2 log entries.
  job.network = Network::ForJob(std::nullopt);
  const size_t before = proxy.Log().size();
  EXPECT_EQ(Fetch(server.Url("/page"), job).status, 200);
  env.Set("HTTP_PROXY", "http://127.0.0.1:" + std::to_string(test::RefusedPort()));
  EXPECT_EQ(Fetch(server.Url("/page"), job).status, 200);
  EXPECT_EQ(proxy.Log().size() - before, 2u);
  FetchOptions nextJob;
  nextJob.network = Network::ForJob(std::nullopt);
  // A new job asks again, gets the dead port, and fails with kProxyUnreachable.
  EXPECT_EQ(Fetch(server.Url("/page"), nextJob).fault, FetchFault::kProxyUnreachable);
}

TEST(DesktopProxy, AStopEndsADetectionInProgress) {
  // A setup script that never arrives: the fetch returns once stopped.
  TestServer server;
  test::Reply stall;
  stall.stall = true;
  server.Serve("/slow.pac", stall);
  server.Serve("/page", "hello");
  ScopedEnvironment env;
  test::ClearProxyEnvironment(env);
  env.Set("HTTP_PROXY", "pac+" + server.Url("/slow.pac").value);
  std::chrono::steady_clock::duration took;
  // The setup script never arrives. The stop after 300 ms must end the detection, and "/page" is
  // never requested, as the server's targets show.
  const FetchResult r = test::FetchStoppedAfter(server.Url("/page"), 300ms, took);
  EXPECT_TRUE(r.cancelled);
  EXPECT_LT(took, std::chrono::seconds(2));
  EXPECT_EQ(server.RequestedTargets(), std::vector<std::string>{"/slow.pac"});
}
#endif

#ifdef _WIN32
TEST(DesktopProxy, WindowsSettingsOfTheCurrentUser) {
  // The settings written where the system's settings keep them, read back
  // through WinHTTP (under Wine too, which reads the connection settings).
  TestServer server;
  server.Serve("/page", "hello");
  TestProxy proxy;
  const std::string manual = "127.0.0.1:" + std::to_string(proxy.port());
  const std::string dead = "127.0.0.1:" + std::to_string(test::RefusedPort());
  server.Serve("/proxy.pac",
               "function FindProxyForURL(url, host) {\n"
               "  if (host == '127.0.0.1') return 'PROXY " +
                   manual +
                   "';\n"
                   "  return 'DIRECT';\n"
                   "}\n");
  const std::string pac = server.Url("/proxy.pac").value;
  const std::string byNumber = server.Url("/page").value;
  // The same server addressed by number and by name, so the bypass rules and the setup script can
  // treat the two differently.
  const std::string byName = "http://localhost:" + std::to_string(server.port()) + "/page";
  const struct {
    const char* name;
    test::WindowsProxySettings settings;
    std::string address;
    bool viaProxy;
  } cases[] = {
      {"nothing set", {}, byNumber, false},
      {"a manual proxy", {.proxy = manual}, byNumber, true},
      {"a proxy per scheme", {.proxy = "https=" + dead + ";http=" + manual}, byNumber, true},
      {"a proxy for https only", {.proxy = "https=" + manual}, byNumber, false},
      {"a bypass with a wildcard", {.proxy = dead, .bypass = "a.test;127.0.0.*"}, byNumber, false},
      {"<local> for a name without a dot", {.proxy = dead, .bypass = "<local>"}, byName, false},
      {"a setup script naming the proxy", {.setupScript = pac}, byNumber, true},
      {"a setup script saying direct", {.setupScript = pac, .proxy = dead}, byName, false},
      {"detection finding nothing falls back to the manual proxy",
       {.autoDetect = true, .proxy = manual},
       byNumber,
       true},
  };
  for (const auto& c : cases) {
    ScopedEnvironment env;
    test::ClearProxyEnvironment(env);
    // The settings object applies the case's proxy settings, and clearing the proxy variables
    // keeps the environment from overriding them.
    test::ScopedWindowsProxySettings settings(c.settings);
    const size_t before = proxy.Log().size();
    const FetchResult r = Fetch(Text(c.address));
    EXPECT_EQ(r.status, 200) << c.name;
    EXPECT_EQ(r.body.value, "hello") << c.name;
    EXPECT_EQ(proxy.Log().size() - before, c.viaProxy ? 1u : 0u) << c.name;
  }
  // The environment comes before the system's settings.
  ScopedEnvironment env;
  test::ClearProxyEnvironment(env);
  env.Set("http_proxy", "http://" + manual);
  // The system settings name a dead proxy while http_proxy names the working one. The fetch goes
  // through the working proxy, so the environment takes precedence.
  test::ScopedWindowsProxySettings settings({.proxy = dead});
  const size_t before = proxy.Log().size();
  EXPECT_EQ(Fetch(server.Url("/page")).status, 200);
  EXPECT_EQ(proxy.Log().size() - before, 1u);
}
#endif

}  // namespace
}  // namespace quorrin
