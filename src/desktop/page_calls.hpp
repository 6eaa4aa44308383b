// The page's calls from the posted message to the answer, whatever backend carries them: the check
// that a call comes from the app's own page with the token its bootstrap got, the commands a host
// started for automation offers its tests, the framework's plugin calls and the program's own
// commands. The backend hands over the posted text and the page's address and delivers answers;
// it reads no call itself.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/serial_worker.hpp"
#include "desktop/app_context.hpp"
#include "desktop/channel_hub.hpp"
#include "desktop/host.hpp"
#include "desktop/update_offers.hpp"

namespace marplune::desktop {

class Notifier;

// What only a host started for automation lets its tests reach.
struct PageCallAutomation {
  // The channels whose state the automation commands show.
  ChannelHub& channels;
  // The test gave an update server of its own, which is reached over plain loopback HTTP too.
  bool own_update_server = false;
};

// What the routed calls reach; the host owns all of it and outlives the router.
struct PageCallServices {
  Host& host;
  const AppContext& context;
  Notifier& notifier;
  // Absent on a normal start: the automation commands are then names like any other, for the
  // program's commands to answer.
  std::optional<PageCallAutomation> automation;
};

// Hands one answer to the page on the main loop; `command` is empty for a call that could not be
// read, and names the call in what is logged when the answer cannot be delivered.
using PageAnswerDelivery =
    std::function<void(const std::string& call_key, const std::string& command, const CallResult& result)>;

// Logs an answer that did not reach the page and why.
void report_undelivered_answer(const std::string& command, const std::string& reason);

class PageCalls {
 public:
  // `page_origin` is the origin the window trusts (Host::page_origin).
  PageCalls(PageCallServices services, std::string page_origin, PageAnswerDelivery deliver);
  PageCalls(const PageCalls&) = delete;
  PageCalls& operator=(const PageCalls&) = delete;

  // The secret of the app's own page: the bootstrap script carries it, and every call must.
  const std::string& token() const { return token_; }

  // Main loop. `message` is the text the bootstrap posted; `page_uri` the address of the page that
  // posted it (nullopt when the view has none). Every call is answered exactly once through the
  // delivery, from the main loop, except one that names no call key: that one is logged.
  void route(std::string_view message, std::optional<std::string_view> page_uri,
             const std::function<void(PageCall, CallResponder)>& on_command);

 private:
  CallOrigin origin_of(std::optional<std::string_view> page_uri, const std::string& token) const;
  CallResponder responder_for(std::string call_key, std::string command);
  bool route_automation_command(PageCall& call, const CallResponder& respond);

  PageCallServices services_;
  const std::string page_origin_;
  const PageAnswerDelivery deliver_;
  const std::string token_;
  UpdateOffers offers_;
  // Last, so it is joined before anything its jobs use (the offers, the services) goes.
  SerialWorker background_{"plugin-worker"};
};

}  // namespace marplune::desktop
