/*
 * Holds one constant set of texts for each locale and picks among them by locale name; the views
 * point at string literals, so a returned reference stays valid while the program runs.
 */
#include "desktop/page_failure_texts.hpp"

namespace marplune::desktop {
namespace {

// The underscore in the button text marks the letter after it as the mnemonic, here L; each
// translation needs its own.
constexpr PageFailureTexts kEnglish{
    .title = "The window's page keeps stopping",
    .text =
        "It stopped several times in a row, so it is not loaded again by itself.\n"
        "Your bees are still running, and the queen's tools still answer.",
    .button = "_Load the page again",
};

constexpr PageFailureTexts kSpanish{
    .title = "La página de la ventana se sigue deteniendo",
    .text =
        "Se detuvo varias veces seguidas, así que no se vuelve a cargar por sí sola.\n"
        "Tus procesos siguen en ejecución y las herramientas de Queen MCP siguen respondiendo.",
    .button = "_Volver a cargar la página",
};

constexpr PageFailureTexts kPortuguese{
    .title = "A página da janela continua parando",
    .text =
        "Ela parou várias vezes seguidas, então não é carregada de novo sozinha.\n"
        "Seus processos continuam em execução e as ferramentas do Queen MCP continuam respondendo.",
    .button = "_Carregar a página de novo",
};

}  // namespace

// The name must match exactly: "es" reads Spanish, but "es-MX", "ES" or an empty name falls
// through to English.
const PageFailureTexts& page_failure_texts(std::string_view locale) {
  if (locale == "es") return kSpanish;
  if (locale == "pt") return kPortuguese;
  return kEnglish;
}

}  // namespace marplune::desktop
