#include "desktop/page_calls.hpp"

#include <sodium.h>

#include <atomic>
#include <memory>

#include "common/log.hpp"
#include "desktop/automation_seams.hpp"
#include "desktop/page_bridge.hpp"
#include "desktop/plugins.hpp"

namespace marplune::desktop {
namespace {

// Unguessable, so that no frame which did not get the bootstrap script can forge a call.
std::string new_page_token() {
  unsigned char random[16];
  randombytes_buf(random, sizeof random);
  char hex[2 * sizeof random + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  return hex;
}

}  // namespace

void report_undelivered_answer(const std::string& command, const std::string& reason) {
  log::warn(log::kCommands, "the answer to " + (command.empty() ? std::string("a page call") : command) +
                                " was not delivered: " + reason);
}

PageCalls::PageCalls(PageCallServices services, std::string page_origin, PageAnswerDelivery deliver)
    : services_(std::move(services)),
      page_origin_(std::move(page_origin)),
      deliver_(std::move(deliver)),
      token_(new_page_token()) {}

// The page is trusted only as served from the app's own origin, in the top frame that got the
// bootstrap script and with it the token.
CallOrigin PageCalls::origin_of(std::optional<std::string_view> page_uri, const std::string& token) const {
  const bool trusted = page_uri && is_origin_uri(page_origin_, *page_uri) && token == token_;
  return {.local_page = trusted, .window_label = trusted ? services_.context.window.label : std::string()};
}

// Answers may come from any thread (the command worker's, the plugin worker's); they reach the
// page on the main loop, and only the first answer of a call does.
CallResponder PageCalls::responder_for(std::string call_key, std::string command) {
  return [this, call_key = std::move(call_key), command = std::move(command),
          answered = std::make_shared<std::atomic<bool>>(false)](CallResult result) {
    if (answered->exchange(true)) return;
    services_.host.post([this, call_key, command, result = std::move(result)] { deliver_(call_key, command, result); });
  };
}

bool PageCalls::route_automation_command(PageCall& call, const CallResponder& respond) {
  if (!services_.automation) return false;
  ChannelHub& channels = services_.automation->channels;
  if (call.command == kSampleTextCommand) {
    background_.run([arguments = std::move(call.arguments), respond] { respond(answer_sample_text(arguments)); });
  } else if (call.command == kChannelCountCommand) {
    respond(to_compact(Json(channels.live_channels())));
  } else if (call.command == kChannelFlowCommand) {
    respond(answer_channel_flow(channels, call.arguments));
  } else {
    return false;
  }
  return true;
}

void PageCalls::route(std::string_view message, std::optional<std::string_view> page_uri,
                      const std::function<void(PageCall, CallResponder)>& on_command) {
  auto incoming = parse_page_message(message);
  if (!incoming) {
    if (incoming.error().call_key.empty()) return report_undelivered_answer("", incoming.error().reason);
    return deliver_(incoming.error().call_key, "", std::unexpected(incoming.error().reason));
  }
  PageCall& call = incoming->call;
  call.origin = origin_of(page_uri, incoming->token);
  if (!call.origin.local_page) {
    return deliver_(incoming->call_key, call.command,
                    std::unexpected("Refused " + call.command + ": calls are accepted only from the app's own page"));
  }
  CallResponder respond = responder_for(incoming->call_key, call.command);
  if (route_automation_command(call, respond)) return;
  if (call.command.starts_with("plugin:")) {
    // Only a test's own update server, given under automation, is reached without TLS.
    const bool own_update_server = services_.automation && services_.automation->own_update_server;
    const PluginEnvironment environment{
        .host = services_.host,
        .context = services_.context,
        .notifier = services_.notifier,
        .background = background_,
        .offers = offers_,
        .update_transport = own_update_server ? UpdateTransport::LoopbackHttpToo : UpdateTransport::HttpsOnly,
    };
    return handle_plugin_call(environment, std::move(call), std::move(respond));
  }
  if (on_command) return on_command(std::move(call), std::move(respond));
  respond(std::unexpected("Command " + call.command + " not found"));
}

}  // namespace marplune::desktop
