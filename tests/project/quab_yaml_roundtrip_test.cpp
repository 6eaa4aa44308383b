#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/file_io.hpp"
#include "common/json.hpp"
#include "project/bee_config.hpp"

namespace marplune::project {
namespace {

// The page is the only writer of quab.yml; the fixture holds a config with every kind of awkward
// text (quotes, backslashes, controls, DEL and C1, emoji, YAML words) and the text the page's
// writer makes of it (the front end's round-trip test keeps the two in step). A writer/reader
// mismatch would silently change a bee's command or settings the next time a file is saved.
TEST(QuabYamlRoundTrip, ThePageWrittenFileReadsBackToTheSameConfig) {
  const auto fixtures = std::filesystem::path(MARPLUNE_TEST_FIXTURES) / "quab_roundtrip";
  auto expected_text = read_utf8_file(fixtures / "config.json");
  ASSERT_TRUE(expected_text) << expected_text.error().text();
  auto expected = parse_json(*expected_text);
  ASSERT_TRUE(expected) << expected.error();

  auto loaded = QuabConfig::load_file(fixtures / "quab.yml");
  ASSERT_TRUE(loaded) << loaded.error().text();
  // Compared as generic values: bees and env are unordered maps.
  auto actual = parse_json(to_compact(to_ordered_json(*loaded)));
  ASSERT_TRUE(actual) << actual.error();
  EXPECT_EQ(*actual, *expected) << "read back: " << to_compact(to_ordered_json(*loaded));
}

}  // namespace
}  // namespace marplune::project
