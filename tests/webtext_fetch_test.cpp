/*
 * Tests for Fetch, FetchBytes, FetchPage and FetchPageText, run against a local TestServer that
 * serves set replies and records each request it gets. Each test serves one or more replies,
 * fetches them, and then checks the result's fields (responded, status, whole, fault, received,
 * body) together with the request line, headers and targets the server logged. Table-driven tests
 * start a fresh server for each case so that request logs from different cases never mix.
 * FetchOptions changes one thing per test: a streaming sink, the body limit, the stall window or a
 * trusted certificate file.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/local_text.h"
#include "support/test_server.h"
#include "webtext/fetch.h"

namespace quorrin {
namespace {

using namespace std::chrono_literals;
using test::Reply;
using test::TestServer;

// The fragment after "#" must not be sent, while the query keeps its percent-encoding exactly as
// given. A single request is expected, so nothing is retried and no redirect is followed.
TEST(Fetch, SendsExactlyTheRequestWeMean) {
  TestServer server;
  server.Serve("/page", "hello");
  EXPECT_EQ(FetchBytes(server.Url("/page?a=1&b=%20x#frag")).value, "hello");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestLine, "GET /page?a=1&b=%20x HTTP/1.0");
  std::vector<std::pair<std::string, std::string>> expected = {
      {"Accept", "*/*"},
      {"Host", server.host()},
      {"User-Agent", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)"},
  };
  // The copy is sorted because the order in which the headers are sent is not checked. The
  // expected list is written already sorted (Accept, Host, User-Agent), so the comparison also
  // shows that no other header was sent.
  auto got = requests[0].headers;
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
}

TEST(Fetch, ErrorStatusBodyIsReturnedAndReported) {
  TestServer server;
  server.Serve("/missing", "<html>gone</html>", 404);
  // An error status does not count as a failed transfer. FetchBytes still returns the 404 body,
  // and Fetch reports the status with whole set to true.
  EXPECT_EQ(FetchBytes(server.Url("/missing")).value, "<html>gone</html>");
  const FetchResult r = Fetch(server.Url("/missing"));
  EXPECT_TRUE(r.responded);
  EXPECT_EQ(r.status, 404);
  EXPECT_TRUE(r.whole);
}

TEST(Fetch, FollowsRedirects) {
  TestServer server;
  Reply moved;
  moved.status = 302;
  moved.location = "/final";
  server.Serve("/start", moved);
  server.Serve("/final", "arrived");
  const FetchResult r = Fetch(server.Url("/start"));
  EXPECT_EQ(r.body.value, "arrived");
  EXPECT_EQ(r.status, 200);
  // Both targets appear in the log, which shows that the 302 was followed on the same server and
  // that the status reported is the final one.
  EXPECT_EQ(server.RequestedTargets(), (std::vector<std::string>{"/start", "/final"}));
}

TEST(Fetch, RedirectToAnotherSchemeIsRefused) {
  TestServer server;
  Reply moved;
  moved.status = 302;
  moved.location = "ftp://127.0.0.1/x";
  server.Serve("/start", moved);
  const FetchResult r = Fetch(server.Url("/start"));
  // A Location with another scheme is not followed, so the fetch cannot end whole.
  EXPECT_FALSE(r.whole);
}

// Builds a 302 reply whose Location is the given address. A relative "/case" makes the served path
// redirect to itself.
Reply Redirect(const std::string& location) {
  Reply r;
  r.status = 302;
  r.location = location;
  return r;
}

TEST(Fetch, FaultsAreToldApart) {
  struct Case {
    const char* name;
    Reply reply;
    FetchFault fault;
    bool whole;
  };
  // Each reply starts with a 6000-byte body and then gets one change. At the one byte a second of
  // the rate case, that body would take 6000 seconds, far beyond the stall window.
  auto with = [](auto set) {
    Reply r;
    r.body = std::string(6000, 'v');
    set(r);
    return r;
  };
  const Case cases[] = {
      {"redirect loop", Redirect("/case"), FetchFault::kTooManyRedirects, false},
      {"redirect to ftp", Redirect("ftp://127.0.0.1/v.mp4"), FetchFault::kBadRedirect, false},
      {"redirect to file", Redirect("file:///etc/passwd"), FetchFault::kBadRedirect, false},
      {"unknown encoding", with([](Reply& r) { r.contentEncoding = "compress"; }),
       FetchFault::kUndecodable, false},
      {"gzip that is none", with([](Reply& r) { r.contentEncoding = "gzip"; }),
       FetchFault::kUndecodable, false},
      {"a byte a second", with([](Reply& r) { r.rateBytesPerSecond = 1; }), FetchFault::kStalled,
       false},
      {"nothing after the headers", with([](Reply& r) { r.stall = true; }), FetchFault::kStalled,
       false},
      {"broken off", with([](Reply& r) { r.breakAfter = 100; }), FetchFault::kCutShort, false},
      {"slow above the limit", with([](Reply& r) {
         r.body = std::string(50000, 's');  // two and a half seconds
         r.rateBytesPerSecond = 20000;
       }),
       FetchFault::kNone, true},
  };
  // A new server per case keeps the request count at 21 for the redirect loop alone.
  for (const auto& c : cases) {
    TestServer server;
    server.Serve("/case", c.reply);
    // 1 KB/s over a second or two instead of sixty. libcurl updates the speed
    // it checks once a second, so a transfer that must pass gets two.
    FetchOptions options;
    options.stallSeconds = c.whole ? 2 : 1;
    const FetchResult r = Fetch(server.Url("/case"), options);
    EXPECT_EQ(r.fault, c.fault) << c.name;
    EXPECT_EQ(r.whole, c.whole) << c.name;
    if (c.fault == FetchFault::kTooManyRedirects) {
      EXPECT_EQ(server.Requests().size(), 21u);  // the first request and 20 redirections
    }
  }
}

TEST(Fetch, EncodedBodiesAreDecodedUnasked) {
  std::string video(150000, '\0');
  // Byte values vary from one position to the next and include zero bytes (i = 0 gives 0), so a
  // copy cut short or garbled by a text conversion would not compare equal.
  for (size_t i = 0; i < video.size(); ++i) video[i] = static_cast<char>((i * i) % 251);
  const char* encodings[] = {"gzip", "deflate", "identity"};
  for (const std::string encoding : encodings) {
    TestServer server;
    Reply r;
    // Identity is sent raw. The other encodings go through test::Encoded, and the assertion below
    // guards against an encoder that returns nothing.
    r.body = encoding == "identity" ? video : test::Encoded(video, encoding);
    ASSERT_FALSE(r.body.empty());
    r.contentEncoding = encoding;
    server.Serve("/v.mp4", r);
    const FetchResult whole = Fetch(server.Url("/v.mp4"));
    EXPECT_TRUE(whole.whole) << encoding;
    // received counts decoded bytes: 150000 here for every encoding, even though fewer bytes cross
    // the wire for gzip and deflate.
    EXPECT_EQ(whole.received, static_cast<int64_t>(video.size())) << encoding;
    EXPECT_TRUE(whole.body.value == video) << encoding;

    std::string streamed;
    int64_t total = 0;
    FetchOptions options;
    options.sink = [&](std::string_view chunk, int64_t announced) {
      streamed.append(chunk);
      total = announced;
      return true;
    };
    EXPECT_TRUE(Fetch(server.Url("/v.mp4"), options).whole) << encoding;
    EXPECT_TRUE(streamed == video) << encoding;
    // The announced length counts the encoded bytes, so it is not passed on.
    EXPECT_EQ(total, encoding == "identity" ? static_cast<int64_t>(video.size()) : -1) << encoding;
    // No request carried Accept-Encoding, so the body is decoded from the reply's Content-Encoding
    // alone.
    for (const auto& request : server.Requests()) {
      for (const auto& [name, value] : request.headers) EXPECT_NE(name, "Accept-Encoding");
    }
  }
}

TEST(Fetch, BrokenOffBodyIsCutShortAndKeptNowhere) {
  TestServer server;
  Reply r;
  r.body = std::string(100000, 'v');
  r.breakAfter = 30000;
  server.Serve("/video", r);
  const FetchResult result = Fetch(server.Url("/video"));
  EXPECT_TRUE(result.responded);
  EXPECT_FALSE(result.whole);
  EXPECT_EQ(result.fault, FetchFault::kCutShort);
  // contentLength comes from the announced header (100000), while received stays between 1 and the
  // 30000 bytes sent before the break.
  EXPECT_EQ(result.contentLength, 100000);
  EXPECT_GT(result.received, 0);
  EXPECT_LE(result.received, 30000);
  // A body that was cut short is dropped rather than returned in part.
  EXPECT_TRUE(result.body.empty());
  // A page that arrived in part is no page.
  EXPECT_TRUE(FetchBytes(server.Url("/video")).empty());
  const Page page = FetchPage(server.Url("/video"));
  EXPECT_FALSE(page.Arrived());
  EXPECT_EQ(page.fault, FetchFault::kCutShort);
  EXPECT_TRUE(page.text.empty());
}

TEST(Fetch, APageIsReadUpToItsLimitOfDecodedBytes) {
  // Pages are held whole, so a body's decoded bytes are counted against
  // kPageLimitBytes as they arrive; the fetch stops at the limit, whatever
  // the body announces or how well it compresses.
  const std::string bomb = test::Encoded(std::string(4 * kPageLimitBytes, '\0'), "gzip");
  ASSERT_LT(bomb.size(), 1u << 20);
  struct Case {
    const char* name;
    Reply reply;
    bool fits;
  };
  // With noLength set, the reply carries no Content-Length, so only the count of decoded bytes can
  // catch the overrun.
  auto plain = [](size_t size, bool noLength) {
    Reply r;
    r.body = std::string(size, 'p');
    r.noLength = noLength;
    return r;
  };
  Reply gzip;
  gzip.body = bomb;
  gzip.contentEncoding = "gzip";
  const Case cases[] = {
      {"gzip of 64 MiB", gzip, false},
      {"one byte over, announced", plain(kPageLimitBytes + 1, false), false},
      {"one byte over, unannounced", plain(kPageLimitBytes + 1, true), false},
      {"the limit itself", plain(kPageLimitBytes, false), true},
  };
  for (const auto& c : cases) {
    TestServer server;
    server.Serve("/page", c.reply);
    const FetchResult r = Fetch(server.Url("/page"));
    // received never passes the limit, even in the failing cases, which shows that reading stops
    // at the limit instead of after the whole body.
    EXPECT_LE(r.received, kPageLimitBytes) << c.name;
    EXPECT_EQ(r.fault, c.fits ? FetchFault::kNone : FetchFault::kTooLarge) << c.name;
    EXPECT_EQ(r.whole, c.fits) << c.name;
    // Only the case of exactly kPageLimitBytes keeps a body. One byte more gives kTooLarge and an
    // empty body.
    EXPECT_EQ(r.body.size(), c.fits ? static_cast<size_t>(kPageLimitBytes) : 0u) << c.name;
    const Page page = FetchPage(server.Url("/page"));
    EXPECT_EQ(page.Arrived(), c.fits) << c.name;
    EXPECT_EQ(page.text.size(), c.fits ? static_cast<size_t>(kPageLimitBytes) : 0u) << c.name;
  }
  // A video streams into its sink past any page's limit.
  TestServer server;
  Reply big = plain(kPageLimitBytes + 4096, false);
  server.Serve("/v.mp4", big);
  int64_t streamed = 0;
  FetchOptions options;
  // A bodyLimit of -1 lifts the page limit. Combined with a sink, all kPageLimitBytes + 4096 bytes
  // are passed on and none are held.
  options.bodyLimit = -1;
  options.sink = [&](std::string_view chunk, int64_t) {
    streamed += static_cast<int64_t>(chunk.size());
    return true;
  };
  EXPECT_TRUE(Fetch(server.Url("/v.mp4"), options).whole);
  EXPECT_EQ(streamed, kPageLimitBytes + 4096);
}

TEST(Fetch, FailuresAreToldByTheirCause) {
  TestServer server;
  server.Serve("/", "root");
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/";
  const struct {
    std::string address;
    FetchFault fault;
  } cases[] = {
      {"", FetchFault::kBadAddress},
      {"ftp://" + server.host() + "/", FetchFault::kBadAddress},
      {"http://name.does-not-resolve.invalid/", FetchFault::kNoHost},
      {refused, FetchFault::kRefused},
      {server.Url("/").value, FetchFault::kNone},
  };
  for (const auto& c : cases) {
    // Each address goes through both Fetch and FetchPage, and both must report the same cause. The
    // last row checks that a good address gives kNone.
    const FetchResult r = Fetch(Text(c.address), {});
    EXPECT_EQ(r.fault, c.fault) << c.address;
    EXPECT_EQ(FetchPage(Text(c.address)).fault, c.fault) << c.address;
  }
}

// With no Content-Length, the body ends when the server closes the connection. That close still
// counts as whole, unlike the break in the cut-short test.
TEST(Fetch, BodyWithoutLengthEndsAtClose) {
  TestServer server;
  Reply r;
  r.body = std::string(200000, 'x');
  r.noLength = true;
  server.Serve("/stream", r);
  const FetchResult result = Fetch(server.Url("/stream"));
  EXPECT_TRUE(result.whole);
  EXPECT_EQ(result.body.size(), 200000u);
}

TEST(Fetch, StreamsIntoASink) {
  TestServer server;
  std::string served(300000, '\0');
  for (size_t i = 0; i < served.size(); ++i) served[i] = static_cast<char>(i * 7);
  server.Serve("/bin", served);
  std::string got;
  int64_t total = 0;
  FetchOptions options;
  options.sink = [&](std::string_view chunk, int64_t announced) {
    got.append(chunk);
    total = announced;
    return true;
  };
  const FetchResult r = Fetch(server.Url("/bin"), options);
  EXPECT_TRUE(r.whole);
  // With a sink set, nothing is kept in body. The sink gets every byte along with the announced
  // length, 300000.
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(got, served);
  EXPECT_EQ(total, 300000);

  // A sink that returns false stops the transfer. The result marks sinkRefused and is not whole.
  options.sink = [](std::string_view, int64_t) { return false; };
  const FetchResult refused = Fetch(server.Url("/bin"), options);
  EXPECT_TRUE(refused.sinkRefused);
  EXPECT_FALSE(refused.whole);
}

TEST(Fetch, FailuresGiveEmptyBytes) {
  TestServer server;
  server.Serve("/", "root");
  // The rows cover an empty address, a name that does not resolve, a refused port, other schemes,
  // a relative path, text that is no address, a 300-character host, a 2100-character path, a
  // 130-character user part and a CR LF pair inside the path.
  const std::string cases[] = {
      "",
      "http://name.does-not-resolve.invalid/",
      "http://127.0.0.1:" + std::to_string(test::RefusedPort()) + "/",
      "ftp://" + server.host() + "/",
      "file:///etc/passwd",
      "/relative/path",
      "not a url",
      "http://" + std::string(300, 'h') + "/",
      server.Url("/" + std::string(2100, 'p')).value,
      "http://" + std::string(130, 'u') + "@" + server.host() + "/",
      server.Url("/a\r\nX-Injected: 1").value,
  };
  for (const auto& address : cases)
    EXPECT_EQ(FetchBytes(Text(address)).value, "") << address.substr(0, 80);
  // Several rows name this server's host, yet none of them reached it: each is turned down before
  // any request is sent.
  EXPECT_TRUE(server.Requests().empty());
}

TEST(Fetch, DotSegmentsResolvedAndBlanksSent) {
  TestServer server;
  server.Serve("/b/c", "ok");
  server.Serve("/u/works/s", "listing");
  // "/a/../b/./c" is resolved to "/b/c" before it is sent. In the second address, the space in the
  // query goes out as %20.
  EXPECT_EQ(FetchBytes(server.Url("/a/../b/./c")).value, "ok");
  EXPECT_EQ(FetchBytes(server.Url("/u/works/s?yyno=1 2&p=1")).value, "listing");
  EXPECT_EQ(server.RequestedTargets(),
            (std::vector<std::string>{"/b/c", "/u/works/s?yyno=1%202&p=1"}));
}

TEST(Fetch, SelfSignedCertificateIsRefused) {
  if (test::RunningUnderWine()) {
    // Asked to check the certificate itself (as curl asks it when no CA file
    // is given), Wine's Schannel checks nothing; Windows' refuses this one.
    GTEST_SKIP() << "Wine's Schannel accepts every server certificate";
  }
  const test::TlsServer server("cert.pem", "key.pem");
  ASSERT_TRUE(server.valid());
  const int port = server.port();
  // The server itself answers when the certificate is not checked...
  httplib::SSLClient client("127.0.0.1", port);
  // Verification is turned off only for this direct client, to show that the server itself works.
  client.enable_server_certificate_verification(false);
  auto direct = client.Get("/");
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->body, "secret");
  // ...but our fetch checks it and refuses.
  const FetchResult r = Fetch(Text("https://127.0.0.1:" + std::to_string(port) + "/"));
  // A certificate that fails the check gives kCertificate with no response and no body.
  EXPECT_FALSE(r.responded);
  EXPECT_EQ(r.fault, FetchFault::kCertificate);
  EXPECT_TRUE(r.body.empty());
}

TEST(Fetch, HttpsWithTheTestsOwnTrustedCertificate) {
  const test::TlsServer server("localhost-cert.pem", "localhost-key.pem");
  ASSERT_TRUE(server.valid());
  const int port = server.port();
  const Text address("https://localhost:" + std::to_string(port) + "/");
  FetchOptions options;
  // trustedCertificates names the file of certificates to trust. With the server's own certificate
  // the fetch succeeds, and with a different one the same server is refused.
  options.trustedCertificates = test::TlsFixture("localhost-cert.pem");
  const FetchResult trusted = Fetch(address, options);
  EXPECT_TRUE(trusted.responded);
  EXPECT_EQ(trusted.status, 200);
  EXPECT_EQ(trusted.body.value, "secret");
  // Trusting another certificate only, the same server is refused.
  options.trustedCertificates = test::TlsFixture("cert.pem");
  const FetchResult other = Fetch(address, options);
  EXPECT_FALSE(other.responded);
  EXPECT_TRUE(other.body.empty());
}

TEST(Fetch, CancelDuringStallReturnsPromptly) {
  TestServer server;
  Reply r;
  r.stall = true;
  server.Serve("/stall", r);
  std::chrono::steady_clock::duration took;
  // FetchStoppedAfter stops the fetch after 300 ms and reports the time taken. The bounds of 300
  // ms to 2 s show that the stop ends the wait at once, well inside any stall timeout.
  const FetchResult result = test::FetchStoppedAfter(server.Url("/stall"), 300ms, took);
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.whole);
  EXPECT_LT(took, std::chrono::seconds(2));
  EXPECT_GE(took, std::chrono::milliseconds(300));
}

TEST(Fetch, CancelledBeforeStartSendsNothing) {
  TestServer server;
  server.Serve("/", "x");
  std::stop_source cancel;
  // The stop is requested before FetchBytes is called, so the fetch gives empty bytes without
  // doing any work.
  cancel.request_stop();
  EXPECT_TRUE(FetchBytes(server.Url("/"), cancel.get_token()).empty());
}

TEST(Fetch, FirstFetchesFromTwoThreadsAtOnce) {
  TestServer server;
  server.Serve("/a", "A");
  Bytes a, b;
  // Two threads make their first fetches at the same moment, and both must get the body.
  std::thread t1([&] { a = FetchBytes(server.Url("/a")); });
  std::thread t2([&] { b = FetchBytes(server.Url("/a")); });
  t1.join();
  t2.join();
  EXPECT_EQ(a.value, "A");
  EXPECT_EQ(b.value, "A");
}

TEST(FetchPageText, DecodesUtf8UpToAZeroByte) {
  TestServer server;
  static const char kPage[] = "<title>\xE7\xA5\x9E\xE6\x9B\xB2</title>\0tail";
  // The length drops only the literal's terminating zero, so the served body keeps the embedded
  // zero byte and "tail". FetchPageText stops at that zero and converts what comes before it into
  // the local encoding.
  server.Serve("/p", std::string(kPage, sizeof kPage - 1));
  EXPECT_EQ(FetchPageText(server.Url("/p")).value, "<title>\xC9\xF1\xC7\xFA</title>");
  // An empty address gives empty text rather than an error.
  EXPECT_TRUE(FetchPageText(Text()).empty());
}

TEST(FetchPageText, GzipPageIsDecoded) {
  TestServer server;
  Reply r;
  // The gzip body is decoded first and converted afterwards, giving the same text as the plain
  // page above.
  r.body = test::Encoded("<title>\xE7\xA5\x9E\xE6\x9B\xB2</title>", "gzip");
  r.contentEncoding = "gzip";
  server.Serve("/p", r);
  EXPECT_EQ(FetchPageText(server.Url("/p")).value, "<title>\xC9\xF1\xC7\xFA</title>");
}

}  // namespace
}  // namespace quorrin
