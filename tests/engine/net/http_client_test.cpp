// HttpClient against the development server on 127.0.0.1.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/net/http.h"
#include "moregames_server/server.h"
#include "net_test_util.h"
#include "test_log.h"

using engine::net::HttpClient;
using engine::net::HttpError;
using engine::net::HttpOptions;
using engine::net::HttpResponse;

namespace {

// Each test gets a fresh server and queue. Tests create their clients as locals, so a client is
// gone before the queue its poster points to and before the server it talks to.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running against a server that did not
    // start.
    ASSERT_GT(server.Start(0), 0);
    server.SetFile("/app/hello.txt", "hello, runner");
  }
  std::string Url(const std::string& path) const { return server.origin() + path; }

  // One request, pumped to its end.
  HttpResponse Fetch(HttpClient& client, const std::string& url, const HttpOptions& options = {}) {
    // Get only starts the request. The callback is posted to the queue and runs inside PumpUntil
    // on this thread, so got needs no lock.
    std::optional<HttpResponse> got;
    client.Get(url, options, [&](HttpResponse& r) { got = r; });
    EXPECT_TRUE(posts.PumpUntil([&] { return got.has_value(); })) << url;
    // If the pump gives up, a default response lets the caller go on to its own checks instead of
    // reading an empty optional.
    return got.value_or(HttpResponse{});
  }

  moregames_server::Server server;
  nettest::PostQueue posts;
};

TEST_F(HttpClientTest, OutcomesOfOneRequest) {
  // One expected line for each of the five BadUrl rows below; another such row needs its own line
  // here.
  engine::test::ExpectLog("net: refused address (only http and https): ftp://127.0.0.1/app/x");
  engine::test::ExpectLog("net: refused address (only http and https): file:///etc/passwd");
  engine::test::ExpectLog("net: refused address (only http and https): 127.0.0.1/app/x");
  engine::test::ExpectLog("net: refused address (only http and https): http://");
  engine::test::ExpectLog("net: refused address (only http and https): http://127.0.0.1/a b");
  HttpClient client(posts.poster());
  server.SetFailure("/app/missing-on-purpose", 404);
  server.SetFailure("/app/broken", 500);
  // 50u << 20 is 52,428,800 bytes against the limit of 1,048,576 set in small. The last argument
  // chooses whether the length is announced, so both ways of noticing an oversized body are
  // covered.
  server.SetHuge("/app/huge-announced", 50u << 20, true);
  server.SetHuge("/app/huge-chunked", 50u << 20, false);
  server.SetSlow("/app/slow", 60);
  HttpOptions small;
  small.maxBodyBytes = 1u << 20;
  HttpOptions impatient;
  // Far below the 60 s delay of the slow path, so that row ends by the timeout and not by an
  // answer.
  impatient.timeoutSeconds = 0.3;
  HttpOptions tight;
  tight.maxBodyBytes = 5;  // "hello, runner" is 13 bytes

  struct Row {
    std::string url;
    HttpOptions options;
    HttpError error;
    // Compared only where the outcome is None or Status; for the other outcomes the number is not
    // checked.
    int status;
    const char* why;
  };
  std::vector<Row> rows = {
      {Url("/app/hello.txt"), {}, HttpError::None, 200, "a file is served whole"},
      {Url("/app/hello.txt?v=3"), {}, HttpError::None, 200, "a query does not change the file"},
      {Url("/app/nothing-here"), {}, HttpError::Status, 404, "unknown path"},
      {Url("/app/broken"), {}, HttpError::Status, 500, "server error switch"},
      {Url("/app/huge-announced"), small, HttpError::TooLarge, 200, "50 MB with a Content-Length: refused early"},
      {Url("/app/huge-chunked"), small, HttpError::TooLarge, 200, "50 MB without a length: aborted while receiving"},
      {Url("/app/hello.txt"), tight, HttpError::TooLarge, 200, "the limit applies to small bodies too"},
      {Url("/app/slow"), impatient, HttpError::Timeout, 0, "no answer within the timeout"},
      {"http://127.0.0.1:1/app/x", {}, HttpError::Network, 0, "nothing listens there"},
      {"ftp://127.0.0.1/app/x", {}, HttpError::BadUrl, 0, "scheme other than http(s)"},
      {"file:///etc/passwd", {}, HttpError::BadUrl, 0, "local files are never read"},
      {"127.0.0.1/app/x", {}, HttpError::BadUrl, 0, "no scheme"},
      {"http://", {}, HttpError::BadUrl, 0, "no host"},
      {"http://127.0.0.1/a b", {}, HttpError::BadUrl, 0, "spaces are not sent"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    HttpResponse r = Fetch(client, row.url, row.options);
    EXPECT_EQ(r.error, row.error) << engine::net::HttpErrorName(r.error) << " " << r.errorText;
    if (row.status == 200 && row.error == HttpError::None) {
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(r.body, "hello, runner");
    }
    if (row.error == HttpError::Status) {
      EXPECT_EQ(r.status, row.status);
    }
    if (row.error == HttpError::TooLarge) {
      EXPECT_TRUE(r.body.empty()) << "a refused body is dropped";
    }
    if (row.error != HttpError::None) {
      EXPECT_FALSE(r.errorText.empty());
    }
  }
  // Finished, failed and refused requests must all have left the client's list of active ones.
  EXPECT_EQ(client.activeCount(), 0u);
}

TEST_F(HttpClientTest, CallbacksRunOnlyThroughThePoster) {
  engine::test::ExpectLog("net: refused address (only http and https): gopher://x");
  HttpClient client(posts.poster());
  bool called = false;
  client.Get(Url("/app/hello.txt"), {}, [&](HttpResponse&) { called = true; });
  client.Get("gopher://x", {}, [&](HttpResponse&) { called = true; });
  EXPECT_FALSE(called) << "not even a refused address calls back inside Get";
  // Waiting for called would stop after the first callback, since both set the same flag. The
  // active count reaches zero only when both requests are over.
  EXPECT_TRUE(posts.PumpUntil([&] { return client.activeCount() == 0; }));
  EXPECT_TRUE(called);
}

TEST_F(HttpClientTest, CancelledRequestNeverCallsBack) {
  HttpClient client(posts.poster());
  server.SetSlow("/app/slow", 0.5);
  int cancelledCalls = 0;
  bool otherDone = false;
  auto id = client.Get(Url("/app/slow"), {}, [&](HttpResponse&) { ++cancelledCalls; });
  client.Cancel(id);
  // A second request on the same client shows that Cancel ends just the one it names.
  client.Get(Url("/app/hello.txt"), {}, [&](HttpResponse&) { otherDone = true; });
  EXPECT_TRUE(posts.PumpUntil([&] { return otherDone; }));
  // Let the slow answer arrive if the transfer had not really stopped.
  posts.PumpUntil([] { return false; }, 1.0);
  // The extra second of pumping outlasts the 0.5 s delay, so a transfer that was still alive would
  // have been counted by now.
  EXPECT_EQ(cancelledCalls, 0);
  client.Cancel(id);  // twice, and after the end: harmless
}

TEST_F(HttpClientTest, DestroyedClientDropsRunningRequests) {
  server.SetSlow("/app/slow", 60);
  // Lives outside the block because a callback that is already posted can still run in Drain after
  // the client is destroyed.
  int calls = 0;
  {
    HttpClient client(posts.poster());
    for (int i = 0; i < 3; ++i) client.Get(Url("/app/slow"), {}, [&](HttpResponse&) { ++calls; });
    client.Get(Url("/app/hello.txt"), {}, [&](HttpResponse&) { ++calls; });
    // Wait until the fast one was posted (not yet run), then destroy with the slow ones running.
    posts.PumpUntil([&] { return server.HitCount("/app/slow") == 3 && server.HitCount("/app/hello.txt") == 1; }, 10);
  }
  posts.Drain();
  // The hit count shows only that the server saw the fast request, not that its answer was posted,
  // so both 0 and 1 are valid.
  EXPECT_LE(calls, 1) << "only the answer that had arrived may still run";
  server.Stop();  // ends the slow handlers
}

TEST_F(HttpClientTest, ConnectionsPerHostAreCapped) {
  // The first value is the cap per host that this test checks.
  HttpClient client(posts.poster(), HttpClient::Config{2, 16});
  server.SetFile("/app/slow", "late");
  // The delay holds each connection open long enough for parallel requests to overlap. Eight
  // requests, two at a time, take at least four rounds of 0.2 s.
  server.SetSlow("/app/slow", 0.2);
  int done = 0;
  for (int i = 0; i < 8; ++i)
    client.Get(Url("/app/slow?n=" + std::to_string(i)), {}, [&](HttpResponse& r) {
      EXPECT_TRUE(r.ok()) << r.errorText;
      ++done;
    });
  EXPECT_TRUE(posts.PumpUntil([&] { return done == 8; }));
  // Guards the next check: a counter stuck at zero would satisfy the upper limit without proving
  // anything.
  EXPECT_GE(server.maxConcurrent(), 1);
  EXPECT_LE(server.maxConcurrent(), 2);
}

// A pure check of the text, so no server is needed. Upper case in the scheme is accepted; a
// missing host, another scheme, an empty string and a control character are not.
TEST(HttpUrl, AllowedSchemes) {
  struct Row {
    const char* url;
    bool allowed;
  };
  for (const Row& row : std::vector<Row>{{"http://127.0.0.1:8765/app/", true},
                                         {"HTTPS://example.invalid/x.png", true},
                                         {"http://h", true},
                                         {"https:///x", false},
                                         {"javascript:alert(1)", false},
                                         {"", false},
                                         {"http://a/\x01", false}})
    EXPECT_EQ(engine::net::IsAllowedUrl(row.url), row.allowed) << row.url;
}

}  // namespace
