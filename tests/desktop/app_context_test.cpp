/*
 * Checks the context built from the embedded configuration against literal values, so a new
 * version, window size, policy or update setting means editing these expectations too. Two tests
 * read one shared context, while the failure test feeds faulty configuration text to the decoder
 * and expects an exception. Version parsing is checked on its own at the end.
 */
#include "desktop/app_context.hpp"

#include <gtest/gtest.h>

#include <set>

namespace marplune::desktop {
namespace {

// Built on first use and then shared by reference. If the build throws, the static stays
// uninitialised and the next call tries again.
const AppContext& context() {
  static const AppContext built = build_app_context(embedded_frontend_assets());
  return built;
}

TEST(AppContext, IdentityWindowAndPolicyAreThoseOfThisBuild) {
  const AppContext& c = context();
  EXPECT_EQ(c.product_name, "Marplune");
  EXPECT_EQ(c.window.title, c.product_name);
  EXPECT_EQ(c.package.name, c.product_name);
  EXPECT_EQ(c.version, "0.15.2");
  EXPECT_EQ(c.package.version, (SemanticVersion{0, 15, 2}));
  EXPECT_EQ(c.package.description, "The workspace for your agents and dev stack");
  EXPECT_EQ(c.window.label, "main");
  EXPECT_EQ(c.window.url, "index.html");
  EXPECT_EQ(c.window.width, 1280);
  EXPECT_EQ(c.window.height, 800);
  EXPECT_EQ(c.window.min_width, c.window.width);  // never narrower than at start
  EXPECT_EQ(c.window.min_height, 400);
  EXPECT_FALSE(c.window.max_width);
  ASSERT_EQ(c.csp.size(), 3u);
  EXPECT_EQ(c.csp[0].name, "default-src");
  EXPECT_EQ(c.csp[1].sources, (std::vector<std::string>{"'self'", "data:", "asset:", "http://asset.localhost"}));
  EXPECT_EQ(c.csp[2].sources, (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
  EXPECT_EQ(c.dev_url, "http://localhost:1420/");
  ASSERT_EQ(c.updater.endpoints.size(), 1u);
  EXPECT_TRUE(c.updater.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(c.updater.endpoints[0].ends_with("/latest.json"));
  EXPECT_EQ(c.updater.pubkey.size(), 152u);
  EXPECT_EQ(c.plugins.size(), 1u);
}

TEST(AppContext, EmbedsThePageShellAndAnIconWithTransparentCorners) {
  const AppContext& c = context();
  std::set<std::string> paths;
  for (const EmbeddedAsset& file : c.assets.files) {
    EXPECT_TRUE(file.path.starts_with("/"));
    paths.emplace(file.path);
  }
  for (const char* page : {"/index.html", "/splashscreen.html", "/favicon.svg"})
    EXPECT_TRUE(paths.contains(page)) << page;
  // at() throws when the page has no entry, so the shell must be listed and its digest list empty.
  EXPECT_TRUE(c.assets.page_digests.at("/index.html").empty());
  // Pixels lie row by row, four bytes each with alpha last: (0, 0) reads byte 3.
  const auto alpha = [&](std::size_t x, std::size_t y) { return c.window_icon[(y * kWindowIconSide + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(15, 15), 0);
  EXPECT_EQ(alpha(8, 8), 255);
}

TEST(AppContext, AFaultyConfigurationStopsTheBuilder) {
  const std::array<std::uint8_t, kWindowIconBytes> icon{};
  EXPECT_THROW(decode_app_context("not json", icon, {}), ContextBuildError);
  std::string config(embedded_app_configuration());
  // The "authors" key that follows singles out the version string to edit. The eight characters
  // replaced are 0.15.2 with its quotes, so the text stays well-formed JSON. If the layout
  // changes, find() returns npos and replace() throws std::out_of_range, which fails the test.
  config.replace(config.find("\"0.15.2\",\n    \"authors\""), 8, "\"0.15.x\"");
  EXPECT_THROW(decode_app_context(config, icon, {}), ContextBuildError);
}

TEST(SemanticVersion, ParsesOnlyPlainVersions) {
  EXPECT_EQ(parse_semantic_version("0.15.2"), (SemanticVersion{0, 15, 2}));
  EXPECT_EQ(parse_semantic_version("10.0.1"), (SemanticVersion{10, 0, 1}));
  for (const char* bad : {"", "1.2", "1.2.3.4", "v1.2.3", "1.02.3", "1.2.3-beta", "1..3", "a.b.c"}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }
  EXPECT_LT(*parse_semantic_version("0.15.2"), *parse_semantic_version("0.16.0"));
}

}  // namespace
}  // namespace marplune::desktop
