#include <gtest/gtest.h>

#include <string>

#include "platform/sdk/http/HttpRequest.h"
#include "support/LoopbackServer.h"

namespace sky {
namespace {

// Credentials ride in user info and query strings; a log line shows neither.
TEST(HttpRequest, LoggedUrlsKeepNoUserInfoOrQuery) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://collector.example/v1/events?api_key=SECRET", "https://collector.example/v1/events"},
      {"https://user:SECRET@host.example/path#frag", "https://host.example/path"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
      {"file:///opt/game/remote_config.json", "file:///opt/game/remote_config.json"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(LoggableUrl(url), shown) << url;
}

TEST(HttpRequest, OnlyHttpHttpsAndAllowedFileUrlsAreFetched) {
  EXPECT_TRUE(HttpSchemeAllowed("HTTPS://x/", false));
  EXPECT_FALSE(HttpSchemeAllowed("file:///etc/passwd", false));
  EXPECT_TRUE(HttpSchemeAllowed("file:///etc/passwd", true));
  for (const char* url : {"ftp://127.0.0.1/x", "gopher://127.0.0.1/", "dict://127.0.0.1/", "/etc/passwd"}) {
    HttpRequest request;
    request.url = url;
    request.allowFile = true;
    const HttpResponse response = PerformHttp(request);
    EXPECT_FALSE(response.completed) << url;
    EXPECT_EQ(response.error, "only http, https and file URLs are accepted") << url;
  }
}

TEST(HttpRequest, AnswersOverTheLimitAndRetryAfterAreReported) {
  test::LoopbackServer server([](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/big") {
      res.set_content(std::string(100000, 'x'), "text/plain");
    } else {
      res.status = 429;
      res.set_header("Retry-After", "7");
    }
  });
  HttpRequest request;
  request.url = server.Url("/big");
  request.maxBodyBytes = 65536;
  const HttpResponse big = PerformHttp(request);
  EXPECT_FALSE(big.completed);
  EXPECT_TRUE(big.tooLarge);
  EXPECT_EQ(big.status, 200);  // cut off after the status line
  EXPECT_TRUE(big.body.empty());

  request.url = server.Url("/slow-down");
  const HttpResponse throttled = PerformHttp(request);
  EXPECT_TRUE(throttled.completed);
  EXPECT_EQ(throttled.status, 429);
  EXPECT_EQ(throttled.retryAfterSeconds, 7);
}

// Verification stays on: a server whose certificate nobody vouches for gets no request, while
// the same server does answer a client that skips the check.
TEST(HttpRequest, AnUntrustedCertificateFailsTheRequestBeforeAnythingIsSent) {
  ASSERT_TRUE(HttpTransportSupports("https"));
  test::LoopbackServer server(
      [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "text/plain"); },
      test::LoopbackServer::Scheme::HttpsSelfSigned);
  ASSERT_TRUE(server.Listening());
  for (const char* method : {"GET", "POST"}) {
    HttpRequest request;
    request.url = server.Url("/collect");
    request.method = method;
    request.body = "[]";
    const HttpResponse response = PerformHttp(request);
    EXPECT_FALSE(response.completed) << method;
    EXPECT_NE(response.error.find("certificate"), std::string::npos) << response.error;
  }
  EXPECT_EQ(server.Requests(), 0);

  httplib::SSLClient careless("127.0.0.1", server.Port());
  careless.enable_server_certificate_verification(false);
  const auto answer = careless.Get("/");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(server.Requests(), 1);
}

}  // namespace
}  // namespace sky
