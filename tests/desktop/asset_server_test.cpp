/*
 * Tests how request paths map to embedded Brotli-compressed files, and which status, body and
 * headers come back. Each test builds its server from a small set of assets, which it may alter
 * first. A request goes through path lookup and decompression; HTML answers also carry the policy,
 * and the splash page gets one nonce in both markup and header.
 */
#include "desktop/asset_server.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <regex>

namespace marplune::desktop {
namespace {

std::vector<std::uint8_t> pack(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  // size goes in as the buffer's capacity and comes back as the compressed length, to which the
  // buffer is then cut.
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

const std::string kIndex = "<!doctype html><title>shell</title>";
const std::string kSplash =
    "<style nonce=\"__MARPLUNE_STYLE_NONCE__\">body{}</style><i nonce=\"__MARPLUNE_STYLE_NONCE__\">";

// A small front end as the generator would embed it.
struct Fixture {
  // Members are initialised in declaration order, so these must stay above files, which is built
  // from them. corrupt skips pack() so that decompression fails.
  std::vector<std::uint8_t> index = pack(kIndex), splash = pack(kSplash), script = pack("export {}"),
                            corrupt = {1, 2, 3};
  std::vector<EmbeddedAsset> files = {
      {"/index.html", "text/html", index},
      {"/splashscreen.html", "text/html", splash},
      {"/assets/index-abc.js", "text/javascript", script},
      {"/broken.js", "text/javascript", corrupt},
  };
  std::vector<CspDirective> policy = {{"default-src", {"'self'"}}, {"style-src", {"'self'", "'unsafe-inline'"}}};

  AssetServer server(std::function<std::string()> nonce = fresh_nonce) {
    // Both pages have empty digest lists. The last value is the script hash that the policy test
    // expects under script-src, a directive the policy above does not contain.
    EmbeddedAssets assets{files, {{"/index.html", {}}, {"/splashscreen.html", {}}}, {"'sha256-abc='"}};
    return AssetServer(assets, policy, std::move(nonce));
  }
};

TEST(AssetServer, UnknownPathsFallBackToThePageShell) {
  Fixture fixture;
  const AssetServer server = fixture.server();
  // A missing leading slash is made good and .html is tried, but case must match: /ASSETS/ finds
  // no file and gets the shell.
  const std::pair<std::string, std::string> cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/settings", "/index.html"},
      {"/splashscreen", "/splashscreen.html"},
      {"assets/index-abc.js", "/assets/index-abc.js"},
      {"/ASSETS/index-abc.js", "/index.html"},
  };
  for (const auto& [request, served] : cases) {
    ASSERT_NE(server.find(request), nullptr) << request;
    EXPECT_EQ(server.find(request)->path, served) << request;
  }
  const AssetResponse script = server.serve("/assets/index-abc.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.mime_type, "text/javascript");
  EXPECT_EQ(script.body, "export {}");
  EXPECT_TRUE(script.headers.empty());  // the policy rides on HTML answers only
}

TEST(AssetServer, ThePageShellCarriesThePolicyWithoutAStyleNonce) {
  Fixture fixture;
  const AssetResponse index = fixture.server().serve("/");
  EXPECT_EQ(index.body, kIndex);
  ASSERT_EQ(index.headers.size(), 1u);
  EXPECT_EQ(index.headers[0].first, "Content-Security-Policy");
  // A nonce in style-src would switch 'unsafe-inline' off, and xterm.js injects style elements.
  EXPECT_EQ(index.headers[0].second,
            "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'sha256-abc='");
}

TEST(AssetServer, TheSplashPageGetsAFreshNonceThatMatchesItsStyleElement) {
  Fixture fixture;
  const AssetServer server = fixture.server();
  std::string nonces[2];
  for (std::string& nonce : nonces) {
    const AssetResponse splash = server.serve("/splashscreen");
    std::smatch found;
    // [^;]* keeps the match inside the style-src directive, and group 1 is the bare nonce that the
    // markup must repeat.
    ASSERT_TRUE(std::regex_search(splash.headers.at(0).second, found, std::regex("style-src [^;]*'nonce-([^']+)'")));
    nonce = found[1];
    EXPECT_EQ(splash.body, "<style nonce=\"" + nonce + "\">body{}</style><i nonce=\"" + nonce + "\">");
  }
  // One server gave both answers, so the nonce must be made per response, not per server.
  EXPECT_NE(nonces[0], nonces[1]);
  EXPECT_EQ(nonces[0].size(), 24u);  // 128 bits in Base64
}

TEST(AssetServer, ACorruptFileOrAMissingShellIsAnErrorAnswer) {
  Fixture fixture;
  EXPECT_EQ(fixture.server().serve("/broken.js").status, 500);
  // The next server is built after this erase, so its fallback has no page to land on.
  fixture.files.erase(fixture.files.begin());  // no /index.html
  EXPECT_EQ(fixture.server().serve("/nothing").status, 404);
}

}  // namespace
}  // namespace marplune::desktop
