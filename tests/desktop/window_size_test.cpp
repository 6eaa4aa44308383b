/*
 * Covers the stored window size, from its JSON text through parsing to fitting it to a screen, and
 * the texts shown when the page keeps failing. Parsing is strict and yields nothing for input it
 * cannot take whole, while fitting accepts any numbers and brings them into range.
 */
#include "desktop/window_size.hpp"

#include <gtest/gtest.h>

#include <string>

#include "desktop/page_failure_texts.hpp"

namespace marplune::desktop {
namespace {

TEST(WindowSize, ReadsBackWhatItWritesAndRefusesAnythingElse) {
  const WindowSize kept{.width = 1280, .height = 720, .maximized = true};
  const auto read = parse_window_size(window_size_json(kept));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width, 1280);
  EXPECT_EQ(read->height, 720);
  EXPECT_TRUE(read->maximized);
  // A missing field, a number given as text, a fraction, a value beyond a 32-bit int, a wrong
  // top-level type and text that is no JSON are each refused outright, with no default filled in.
  for (const std::string text : {
           R"({"width": 800, "height": 600})",
           R"({"width": "800", "height": 600, "maximized": false})",
           R"({"width": 800.5, "height": 600, "maximized": false})",
           R"({"width": 99999999999, "height": 600, "maximized": false})",
           R"([800, 600])",
           "",
           "not json",
       }) {
    EXPECT_FALSE(parse_window_size(text)) << text;
  }
}

// A file edited by hand, or written on a larger screen, must not open a window the user cannot
// reach the edges of, nor one too small to use.
TEST(WindowSize, AKeptSizeIsFittedToTheScreenAndTheLeastSize) {
  // Width and height are fitted separately: 4000 by 800 becomes 1920 by 800, the height being left
  // alone. Each is raised to the least size first and then held to the screen, so 10 by 5 gives
  // 640 by 400.
  const ScreenArea screen{.width = 1920, .height = 1050};
  const struct {
    const char* what;
    WindowSize stored;
    int width;
    int height;
  } cases[] = {
      {"a size that fits", {.width = 1200, .height = 800}, 1200, 800},
      {"a huge size", {.width = 2000000000, .height = 2000000000}, 1920, 1050},
      {"a size wider than the screen", {.width = 4000, .height = 800}, 1920, 800},
      {"a tiny size", {.width = 10, .height = 5}, 640, 400},
      {"a negative size", {.width = -500, .height = -1}, 640, 400},
  };
  for (const auto& c : cases) {
    const WindowSize fitted = fit_window_size(c.stored, screen, 640, 400);
    EXPECT_EQ(fitted.width, c.width) << c.what;
    EXPECT_EQ(fitted.height, c.height) << c.what;
  }
  // A screen smaller than the least size wins; a screen of no size fits nothing.
  EXPECT_EQ(fit_window_size({.width = 10, .height = 10}, {.width = 500, .height = 300}, 640, 400).width, 500);
  // The screen's limit is applied even when it is zero, so a caller can get a width of 0 back.
  EXPECT_EQ(fit_window_size({.width = 10, .height = 10}, {}, 640, 400).width, 0);
  // Fitting carries the maximized flag through unchanged.
  EXPECT_TRUE(fit_window_size({.width = 800, .height = 600, .maximized = true}, screen, 0, 0).maximized);
}

TEST(PageFailureTexts, FollowThePagesLocaleAndElseReadEnglish) {
  EXPECT_EQ(page_failure_texts("en").title, "The window's page keeps stopping");
  EXPECT_EQ(page_failure_texts("es").title, "La página de la ventana se sigue deteniendo");
  EXPECT_EQ(page_failure_texts("pt").title, "A página da janela continua parando");
  // No locale and a locale without its own texts both fall back to English.
  EXPECT_EQ(page_failure_texts("").title, page_failure_texts("en").title);
  EXPECT_EQ(page_failure_texts("fr").button, page_failure_texts("en").button);
}

}  // namespace
}  // namespace marplune::desktop
