/*
 * Checks the decisions made about an HTTP request before a tool or hook sees it, by calling the
 * functions directly with no server or socket. A request head goes through route_request, which
 * gives either a finished refusal or a route with its parsed query. The content type, origin and
 * query rules it applies are also tested one by one, as is the parsing of the body, which comes
 * after routing. Most tests are tables whose rows are independent of each other, so a new rule
 * usually needs only a new row.
 */
#include "mcp_server/http_routes.hpp"

#include <gtest/gtest.h>

#include "mcp_server/local_origin_guard.hpp"

namespace marplune::mcp_server {
namespace {

// The program's own page, the one page whose requests are served.
const std::vector<std::string> kTrusted{"marplune://localhost"};

// The status a request head gets before any body is read; 0 when it goes on to its route.
unsigned status_of(const RequestHead& head) {
  // The result holds one of two types: a reply means refused, anything else means routed. 0 is
  // free to stand for the second because it is no HTTP status.
  const auto routed = route_request(head, kTrusted);
  if (const auto* reply = std::get_if<HttpReply>(&routed)) return reply->status;
  return 0;
}

// The order shows in the rows that break two rules at once, as the status tells which rule was
// looked at first. A foreign host on an unknown path gives 403 and not 404, and text/plain with a
// body over the limit gives 415 and not 413.
TEST(RouteRequest, RefusesInTheOrderGuardPathMethodQueryContentTypeLength) {
  constexpr std::string_view json = "application/json";
  struct Case {
    std::string label;
    // Filled by position: method, target, Host, Origin, content type, body length, then two flags
    // for a repeated Host and a repeated Origin. Rows that leave out the flags get their defaults.
    RequestHead head;
    unsigned status;
  };
  // A repeated Host or Origin is refused before the guard compares values, so a foreign host sent
  // twice gives 400 and not 403. The length limit is inclusive: kMaxBodyBytes passes and one byte
  // more gives 413. A missing length is no reason for refusal at this stage.
  const std::vector<Case> cases{
      {"sse", {"GET", "/sse", "127.0.0.1:4000", {}, {}, {}}, 0},
      {"sse ignores its query and content type", {"GET", "/sse?x=%zz", "localhost", {}, "text/plain", {}}, 0},
      {"mcp", {"POST", "/mcp", "localhost:1", {}, json, 10}, 0},
      {"root", {"GET", "/", "localhost", {}, {}, {}}, 404},
      {"path with trailing slash", {"POST", "/mcp/", "localhost", {}, json, {}}, 404},
      {"POST /sse", {"POST", "/sse", "localhost", {}, json, {}}, 405},
      {"GET /message", {"GET", "/message?sessionId=a", "localhost", {}, {}, {}}, 405},
      {"OPTIONS /mcp", {"OPTIONS", "/mcp", "localhost", {}, {}, {}}, 405},
      {"GET /mcp", {"GET", "/mcp", "localhost", {}, {}, {}}, 405},
      {"foreign host before 404", {"GET", "/nothing", "evil.example", {}, {}, {}}, 403},
      {"no host", {"POST", "/mcp", {}, {}, json, {}}, 403},
      {"foreign origin", {"POST", "/mcp", "localhost", "http://evil.example", json, {}}, 403},
      {"another local page", {"POST", "/mcp", "localhost", "http://localhost:5173", json, {}}, 403},
      {"the program's page", {"POST", "/mcp", "localhost", "marplune://localhost", json, {}}, 0},
      {"a second host, the first local", {"POST", "/mcp", "localhost", {}, json, {}, true, false}, 400},
      {"a second origin", {"POST", "/mcp", "localhost", "marplune://localhost", json, {}, false, true}, 400},
      {"a repeated host before the guard", {"GET", "/sse", "evil.example", {}, {}, {}, true, false}, 400},
      {"bad query", {"POST", "/message?sessionId=%zz", "localhost", {}, json, {}}, 400},
      {"bad query before content type", {"POST", "/message?%", "localhost", {}, "text/plain", {}}, 400},
      {"no content type", {"POST", "/notify", "localhost", {}, {}, 2}, 415},
      {"text/plain", {"POST", "/mcp", "localhost", {}, "text/plain", 2}, 415},
      {"content type before length", {"POST", "/mcp", "localhost", {}, "text/plain", kMaxBodyBytes + 1}, 415},
      {"+json with charset", {"POST", "/rename", "localhost", {}, "application/merge-patch+json; charset=utf-8", 2}, 0},
      {"at the limit", {"POST", "/mcp", "localhost", {}, json, kMaxBodyBytes}, 0},
      {"over the limit", {"POST", "/mcp", "localhost", {}, json, kMaxBodyBytes + 1}, 413},
  };
  for (const auto& c : cases) EXPECT_EQ(status_of(c.head), c.status) << c.label;
}

// The target is split at the question mark: the path picks the route and the rest is decoded, so
// "a+b%21" arrives as "a b!".
TEST(RouteRequest, RoutesCarryTheirParsedQuery) {
  const auto routed =
      route_request({"POST", "/message?sessionId=abc&x=a+b%21", "localhost", {}, "application/json", {}}, kTrusted);
  const auto* request = std::get_if<RoutedRequest>(&routed);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->route, Route::Message);
  EXPECT_EQ(request->query, (QueryParameters{{"sessionId", "abc"}, {"x", "a b!"}}));
}

// Even the trusted page gets a plain 405 for a preflight. Comparing the whole reply, and not just
// its status, is what shows that nothing else was added; the last field is the method that the
// path does take.
TEST(RouteRequest, RefusalsHaveNoCrossOriginHeadersAndA405NamesTheMethod) {
  const auto routed = route_request({"OPTIONS", "/mcp", "localhost", "marplune://localhost", {}, {}}, kTrusted);
  const auto& reply = std::get<HttpReply>(routed);
  EXPECT_EQ(reply, (HttpReply{405, "", "", "POST"}));
}

// Case, surrounding spaces and parameters after a semicolon do not count. A +json suffix needs a
// name before it, so "application/+json" fails, and "application/jsonx" shows that a matching
// beginning is not enough.
TEST(IsJsonContentType, AcceptsJsonAndJsonSuffixTypesOnly) {
  struct Case {
    std::string_view type;
    bool json;
  };
  const std::vector<Case> cases{{"application/json", true},
                                {"Application/JSON", true},
                                {"application/json;charset=utf-8", true},
                                {" application/json ", true},
                                {"application/vnd.api+json", true},
                                {"text/json+json", true},
                                {"application/+json", false},
                                {"application/jsonx", false},
                                {"text/plain", false},
                                {"json", false},
                                {"", false}};
  for (const auto& c : cases) EXPECT_EQ(is_json_content_type(c.type), c.json) << c.type;
}

// The Host header must name the loopback (a page on a rebound DNS name names its own), and an
// Origin, where one is sent, must be the program's page: a dev server or any page on another local
// port is one header away from starting commands otherwise.
TEST(LocalOriginGuard, OnlyLoopbackNamesAndTheProgramsOwnPagePass) {
  struct Case {
    std::optional<std::string_view> host;
    std::optional<std::string_view> origin;
    bool allowed;
  };
  // The host may carry a numeric port, which is ignored, but the origin must match a trusted entry
  // as a whole apart from case: an added port or slash is refused. A missing Origin passes while
  // an empty one does not, and a missing Host is refused even with the trusted origin.
  const std::vector<Case> cases{
      {"localhost", {}, true},
      {"LOCALHOST:8080", {}, true},
      {"127.0.0.1", {}, true},
      {"[::1]:9", {}, true},
      {"localhost", "marplune://localhost", true},
      {"127.0.0.1:4000", "Marplune://LocalHost", true},
      {"127.0.0.2", {}, false},
      {"localhost.evil.example", {}, false},
      {"evil.example:80", {}, false},
      {"localhost:abc", {}, false},
      {"", {}, false},
      {{}, {}, false},
      {{}, "marplune://localhost", false},
      {"localhost", "null", false},
      {"localhost", "", false},
      {"localhost", "http://localhost", false},
      {"localhost", "http://127.0.0.1:3000", false},
      {"[::1]", "http://[::1]:9", false},
      {"localhost", "https://LocalHost", false},
      {"localhost", "http://evil.example", false},
      {"localhost", "marplune://localhost.evil.example", false},
      {"localhost", "marplune://localhost:1", false},
      {"localhost", "marplune://localhost/", false},
      {"localhost", "marplune://evil.example", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_local_request(c.host, c.origin, kTrusted), c.allowed)
        << c.host.value_or("(none)") << " / " << c.origin.value_or("(none)");
  }
  // A development build trusts its dev server, exactly as the window loads it.
  const std::vector<std::string> development{"http://localhost:1420"};
  // The trusted list is the only source of allowed origins. With this list port 1420 passes, port
  // 1421 does not, and the page trusted in the table above is refused.
  EXPECT_TRUE(is_local_request("localhost", "http://localhost:1420", development));
  EXPECT_FALSE(is_local_request("localhost", "http://localhost:1421", development));
  EXPECT_FALSE(is_local_request("localhost", "marplune://localhost", development));
  EXPECT_FALSE(is_local_request("localhost", "http://localhost:1420", {})) << "nothing trusted";
  EXPECT_TRUE(is_local_request("localhost", {}, {})) << "a client that sends no Origin";
}

TEST(ParseQuery, DecodesFormEncodingAndRefusesWhatItCannotRead) {
  // The first of two equal names wins, so a stays 1, and a name without an equals sign gets an
  // empty value.
  EXPECT_EQ(parse_query("a=1&b=&c&a=2"), (QueryParameters{{"a", "1"}, {"b", ""}, {"c", ""}}));
  EXPECT_EQ(parse_query(""), QueryParameters{});
  EXPECT_EQ(parse_query("sessionid=x"), (QueryParameters{{"sessionid", "x"}}));
  // Three escaped bytes make up one UTF-8 character, so the text can be judged only after all of
  // them are decoded.
  EXPECT_EQ(parse_query("k=%E2%82%AC"), (QueryParameters{{"k", "€"}}));
  EXPECT_FALSE(parse_query("k=%"));
  EXPECT_FALSE(parse_query("k=%4"));
  EXPECT_FALSE(parse_query("k=%G1"));
  // The escape is well formed, but the byte it gives is not valid UTF-8, so the whole query is
  // refused.
  EXPECT_FALSE(parse_query("k=%FF"));
}

TEST(ParseJsonBody, RefusesInvalidAndTooDeepDocumentsWith400) {
  EXPECT_TRUE(parse_json_body(R"({"a":[1]})"));
  // Nesting of 128 arrays is accepted and 129 is refused. Both texts are balanced, so depth is the
  // only thing that tells them apart.
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  const std::string fine = std::string(128, '[') + std::string(128, ']');
  // An empty body counts as invalid JSON and not as an empty object.
  for (const std::string& body : {std::string(), std::string("{"), std::string("nope"), deep}) {
    const auto parsed = parse_json_body(body);
    ASSERT_FALSE(parsed) << body;
    EXPECT_EQ(parsed.error().status, 400u);
    EXPECT_EQ(parsed.error().content_type, "text/plain; charset=utf-8");
  }
  EXPECT_TRUE(parse_json_body(fine));
}

}  // namespace
}  // namespace marplune::mcp_server
