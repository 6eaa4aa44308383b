/*
 * Turns stop signals into GLib main loop callbacks, so the handler may call GTK, which a raw
 * signal handler may not.
 */
#include "desktop/stop_signals.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <initializer_list>

namespace marplune::desktop {
namespace {

gboolean on_stop_signal(gpointer exit_code) {
  *static_cast<int*>(exit_code) = 0;
  gtk_main_quit();
  // Keeps the source installed, so a repeated signal is handled too.
  return G_SOURCE_CONTINUE;
}

}  // namespace

void end_main_loop_on_stop_signals(int& exit_code) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) g_unix_signal_add(signal_number, &on_stop_signal, &exit_code);
}

}  // namespace marplune::desktop
