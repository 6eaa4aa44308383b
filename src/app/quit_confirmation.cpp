#include "app/quit_confirmation.hpp"

#include <future>
#include <thread>

namespace marplune::app {

std::string quit_question(std::size_t running) {
  return std::to_string(running) + " process(es) are still running. All processes will be terminated.";
}

bool on_close_requested(const desktop::HostPtr& host, const BeeShutdown& bees) {
  const std::size_t running = bees.running_pids().size();
  if (running == 0) return false;
  try {
    // Ends by itself once the user has answered; it holds the host and the registry till then.
    std::thread(confirm_quit, host, bees, running).detach();
  } catch (const std::system_error&) {
    // Without the thread nobody can be asked: keeping the window open would leave no way out.
    bees.kill_all();
    host->request_exit(0);
  }
  return true;
}

void confirm_quit(desktop::HostPtr host, BeeShutdown bees, std::size_t running) {
  auto answer = std::make_shared<std::promise<desktop::MessageAnswer>>();
  auto answered = answer->get_future();
  host->post([host, running, answer = std::move(answer)]() mutable {
    host->show_message_box({desktop::MessageLevel::Warning,
                            std::string(kQuitTitle),
                            quit_question(running),
                            desktop::MessageButtons::OkCancel,
                            {},
                            {}},
                           [answer = std::move(answer)](desktop::MessageAnswer chosen) { answer->set_value(chosen); });
  });
  desktop::MessageAnswer chosen = desktop::MessageAnswer::Closed;
  try {
    chosen = answered.get();
  } catch (const std::future_error&) {
    return;  // the loop ended with the box open: the exit path kills the bees
  }
  if (chosen != desktop::MessageAnswer::Ok) return;
  bees.kill_all();
  host->request_exit(0);
}

}  // namespace marplune::app
