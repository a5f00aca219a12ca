#include "core/http_route.h"

#include <gtest/gtest.h>

namespace tessaly::host {
namespace {

using nlohmann::json;

TEST(HttpRoute, OnlyTheServiceAndLoopbackHttpAreReached) {
  const RouteAllowList local("http://127.0.0.1:8787/api/v1");
  const RouteAllowList remote("https://api.tessaly.example/api/v1");
  const struct {
    std::string_view url;
    bool viaLocal;   // allowed with the service on loopback
    bool viaRemote;  // allowed with the service on https
  } cases[] = {
      {"http://127.0.0.1:8787/api/v1/sync/pull", true, true},
      {"http://localhost:5173/", true, true},
      {"http://127.0.0.1:1/x?y=1", true, true},
      {"http://LOCALHOST:80/", true, true},
      {"https://api.tessaly.example/api/v1/auth/login", false, true},
      {"https://API.Tessaly.Example:443/other/path", false, true},
      {"https://api.tessaly.example:8443/api/v1", false, false},
      {"http://api.tessaly.example/api/v1", false, false},
      {"https://localhost:8787/", false, false},  // loopback is http only
      {"https://127.0.0.1:8787/api/v1", false, false},
      {"http://127.0.0.2:8787/", false, false},
      {"http://localhost.evil.example/", false, false},
      {"http://evil.example/#@127.0.0.1", false, false},
      {"http://evil.example/?http://127.0.0.1/", false, false},
      {"http://2130706433/", false, false},  // 127.0.0.1 spelled as one number
      {"http://127.1/", false, false},
      {"http://0x7f.0.0.1/", false, false},
      {"http://tessaly.example.127.0.0.1.nip.io/", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::optional<HttpUrl> url = parseHttpUrl(c.url);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(!local.refusal(*url).has_value(), c.viaLocal);
    EXPECT_EQ(!remote.refusal(*url).has_value(), c.viaRemote);
  }
  EXPECT_EQ(local.refusal(*parseHttpUrl("http://127.0.0.2:8787/a")),
            "the native HTTP route refuses http://127.0.0.2:8787/a: it reaches only the account "
            "service http://127.0.0.1:8787 and http on localhost or 127.0.0.1");
}

TEST(HttpRoute, AddressesThatCouldBeReadTwoWaysAreNotAddresses) {
  for (const std::string_view text : {
           "http://127.0.0.1@evil.example/",
           "http://user:pass@127.0.0.1/",
           "http://evil.example\\@127.0.0.1/",
           "http://127.0.0.1\\.evil.example/",
           "http://127.0.0.1%2eevil.example/",
           "http://127.0.0.1 /",
           " http://127.0.0.1/",
           "http://127.0.0.1/a b",
           "http://127.0.0.1/\t",
           "http://127.0.0.1/caf\xc3\xa9",
           "http://l\xc3\xb6"
           "calhost/",
           "http://127.0.0.1:/",
           "http://127.0.0.1:0/",
           "http://127.0.0.1:65536/",
           "http://127.0.0.1:80:80/",
           "http://127.0.0.1:8x/",
           "http://127..0.1/",
           "http://.localhost/",
           "http:///path",
           "http://",
           "http:127.0.0.1/",
           "//127.0.0.1/",
           "ftp://127.0.0.1/",
           "file:///etc/passwd",
           "javascript://127.0.0.1/%0aalert(1)",
           "http://[::1/",
           "http://[::g]/",
           "http://[::1]x/",
       }) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseHttpUrl(text), std::nullopt);
  }
  for (const std::string_view text : {"http://[::1]:8787/", "http://[::1]/"}) {
    SCOPED_TRACE(text);
    const auto url = parseHttpUrl(text);
    ASSERT_TRUE(url.has_value());
    EXPECT_TRUE(RouteAllowList("http://127.0.0.1:8787/api/v1").refusal(*url).has_value());
  }
}

TEST(HttpRoute, CheckedAddressesAreRewrittenFromTheirParts) {
  const struct {
    std::string_view given;
    std::string_view fetched;
  } cases[] = {
      {"HTTP://LocalHost:80?x=1#fragment", "http://localhost/?x=1"},
      {"http://127.0.0.1:8787", "http://127.0.0.1:8787/"},
      {"http://127.0.0.1:08787/api/v1/x%20y?a=%2F", "http://127.0.0.1:8787/api/v1/x%20y?a=%2F"},
      {"https://api.tessaly.example:443/a/../b", "https://api.tessaly.example/a/../b"},
      {"http://[::1]:8080/p", "http://[::1]:8080/p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const auto url = parseHttpUrl(c.given);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->text(), c.fetched);
  }
}

TEST(HttpRoute, RequestsAreCheckedPartByPart) {
  const RouteAllowList allow("http://127.0.0.1:8787/api/v1");
  const std::string base = "http://127.0.0.1:8787/api/v1/sync/push";
  const struct {
    std::string_view what;
    json args;
    std::string refusal;  // empty when the request is accepted
  } cases[] = {
      {"refused address", {{"url", "http://10.0.0.1/"}}, "the native HTTP route refuses"},
      {"not an address", {{"url", "127.0.0.1:8787"}}, "not an http or https address"},
      {"unknown method", {{"url", base}, {"method", "CONNECT"}}, "the native HTTP route does not"},
      {"method with a space",
       {{"url", base}, {"method", "GET "}},
       "the native HTTP route does not"},
      {"GET with a body", {{"url", base}, {"body", "x"}}, "a GET request carries no body"},
      {"HEAD with a body",
       {{"url", base}, {"method", "head"}, {"body", ""}},
       "a HEAD request carries no body"},
      {"header injection",
       {{"url", base}, {"headers", {{"X-A", "1\r\nX-Injected: yes"}}}},
       "the value of the header X-A contains a line break"},
      {"bare line feed",
       {{"url", base}, {"headers", {{"X-A", "1\nB"}}}},
       "the value of the header X-A contains a line break"},
      {"host header",
       {{"url", base}, {"headers", {{"Host", "evil.example"}}}},
       "the header Host is set by the host"},
      {"framing header",
       {{"url", base}, {"headers", {{"transfer-encoding", "chunked"}}}},
       "the header transfer-encoding is set by the host"},
      {"proxy header",
       {{"url", base}, {"headers", {{"Proxy-Foo", "x"}}}},
       "the header Proxy-Foo is set by the host"},
      {"header name with a colon",
       {{"url", base}, {"headers", {{"X-A: b", "c"}}}},
       "not a valid header name"},
      {"number header value",
       {{"url", base}, {"headers", {{"X-Count", 3}}}},
       "the value of the header X-Count must be a string"},
      {"zero time limit", {{"url", base}, {"timeoutMs", 0}}, "timeoutMs must be more than 0"},
      {"negative time limit", {{"url", base}, {"timeoutMs", -5}}, "timeoutMs must be more than 0"},
      {"time limit over ten minutes",
       {{"url", base}, {"timeoutMs", 600001}},
       "timeoutMs must be more than 0"},
      {"accepted", {{"url", base}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto request = routeRequest(c.args, allow);
    if (c.refusal.empty()) {
      EXPECT_TRUE(request.ok()) << request.error();
    } else {
      ASSERT_FALSE(request.ok());
      EXPECT_TRUE(request.error().starts_with(c.refusal)) << request.error();
    }
  }

  const auto request = routeRequest(
      {{"url", "http://LOCALHOST:3000/a?b#c"},
       {"method", "post"},
       {"headers", {{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}}},
       {"body", R"({"since":0})"},
       {"timeoutMs", 60000.5}},
      allow);
  ASSERT_TRUE(request.ok()) << request.error();
  const HttpRequest& r = request.value();
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.url.text(), "http://localhost:3000/a?b");
  EXPECT_EQ(r.headers,
            (HttpHeaders{{"Authorization", "Bearer t"}, {"Content-Type", "application/json"}}));
  EXPECT_EQ(r.body, R"({"since":0})");
  EXPECT_EQ(r.timeout, std::chrono::milliseconds(60001));
  EXPECT_TRUE(r.useProxy);

  const HttpRequest plain = routeRequest({{"url", base}}, allow).value();
  EXPECT_EQ(plain.method, "GET");
  EXPECT_EQ(plain.timeout, std::chrono::milliseconds(10000));
  EXPECT_FALSE(plain.body.has_value());
}

TEST(HttpRoute, RunningRequestsAreCancelledByIdOrAllAtOnce) {
  RunningRequests running;
  const auto a = running.start("a");
  const auto a2 = running.start("a");
  const auto b = running.start("b");
  const auto anonymous = running.start(std::nullopt);
  EXPECT_TRUE(running.cancel("a"));
  EXPECT_TRUE(running.cancelled(a));
  EXPECT_TRUE(running.cancelled(a2));
  EXPECT_FALSE(running.cancelled(b));
  EXPECT_FALSE(running.cancelled(anonymous));
  running.finish("b", b);
  EXPECT_FALSE(running.cancel("b")) << "a finished request is no longer running";
  EXPECT_FALSE(running.cancel("c"));
  running.cancelAll();
  EXPECT_TRUE(running.cancelled(anonymous));
  EXPECT_TRUE(running.cancelled(running.start("later")));
}

}  // namespace
}  // namespace tessaly::host
