// The texts of the notice the window shows in place of a page that keeps stopping. No page is
// there to translate them, so the window carries them in the page's three locales.
#pragma once

#include <string_view>

namespace marplune::desktop {

struct PageFailureTexts {
  std::string_view title;
  std::string_view text;
  std::string_view button;  // with its mnemonic
};

// In the page's locale ("en", "es" or "pt", as settings.json names it); any other reads English.
const PageFailureTexts& page_failure_texts(std::string_view locale);

}  // namespace marplune::desktop
