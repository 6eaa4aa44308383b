// Starts a benchmark's page script in the real window: the script is offered on every 200 ms tick
// of the main loop until the page reports that it started (its first call sets `started`), since
// an evaluation before the page has loaded is lost and a loaded machine may take longer than any
// fixed wait to load it. The script itself must run only once, however often it is offered.
#pragma once

#include <glib.h>

#include <atomic>
#include <string>

#include "desktop/channel_hub.hpp"

namespace marplune::bench {

class PageStarter {
 public:
  PageStarter(desktop::PageScripts& page, std::string script) : page_(page), script_(std::move(script)) {}

  // Main loop; `this` must outlive the loop.
  void offer() {
    g_timeout_add(
        200,
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<PageStarter*>(data);
          if (self->started.load()) return G_SOURCE_REMOVE;
          self->page_.evaluate(self->script_, nullptr);
          return G_SOURCE_CONTINUE;
        },
        this);
  }

  std::atomic<bool> started{false};

 private:
  desktop::PageScripts& page_;
  std::string script_;
};

}  // namespace marplune::bench
