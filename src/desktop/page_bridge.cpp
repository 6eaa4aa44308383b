/*
 * Turns the traffic between page and core from text into typed values and back, keeping no state
 * on this side. The script from bootstrap_script posts a call as JSON text, and parse_page_message
 * makes of it an IncomingCall, or an UnreadableCall with the reason. PageCalls then checks the
 * token and, through is_origin_uri, the page's address. The outcome returns as the text of
 * reply_envelope, which the script's settle matches to its waiting promise by call key.
 */
#include "desktop/page_bridge.hpp"

#include <charconv>
#include <vector>

#include "common/base64.hpp"

namespace marplune::desktop {

bool is_origin_uri(std::string_view origin, std::string_view uri) {
  if (origin.empty() || !uri.starts_with(origin)) return false;
  const std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool is_app_origin_uri(std::string_view uri) { return is_origin_uri(kAppOrigin, uri); }

std::string origin_of_url(std::string_view url) {
  const auto authority = url.find("://");
  if (authority == std::string_view::npos) return {};
  const auto end = url.find_first_of("/?#", authority + 3);
  return std::string(url.substr(0, end));
}

// The script is joined from three literals with two values between them. The handler name goes in
// bare, so it must stay a valid JavaScript property name; the token goes in as JSON text, which
// brings its own quotes and escapes. A promise leaves the waiting map on its first settle, so a
// second answer with that key returns false. With batch A, event e and batch B queued, one turn
// hands on A and e and posts another turn for B.
std::string bootstrap_script(std::string_view token) {
  return R"JS((() => {
  const handler = window.webkit.messageHandlers.)JS" +
         std::string(kMessageHandlerName) + R"JS(;
  const token = )JS" +
         to_compact(Json(std::string(token))) + R"JS(;
  // Calls wait here for their answers. The random part of a call's key keeps a late answer meant
  // for an earlier document of this view from settling a call of the current one.
  const documentKey = Array.from(crypto.getRandomValues(new Uint32Array(2)), (n) => n.toString(36)).join("");
  const waiting = new Map();
  let lastCall = 0;
  const subscribers = new Set();
  // Batches, and the events handed over behind them, wait here and go to the subscribers one batch
  // a task: an answer handed over meanwhile settles its call after the batch being handed on, not
  // after every batch the page was handed before it. An event keeps its place behind the output
  // before it. A batch's promise resolves once it is handed on, so the core counts it in the page
  // until then.
  const deliveries = [];
  // The next task comes from a message to the window itself, which the engine queues at once: a
  // timer is held back once timers nest, and a MessageChannel's messages take a longer way that
  // slows a flood down. The random part keeps other messages out.
  const turnMessage = "marplune-turn:" + documentKey;
  const postToWindow = window.postMessage.bind(window);
  let turnPosted = false;
  const postTurn = () => {
    if (turnPosted) return;
    turnPosted = true;
    postToWindow(turnMessage, "*");
  };
  const deliverBatch = () => {
    turnPosted = false;
    try {
      let handedOn = false;
      while (deliveries.length > 0 && !(handedOn && deliveries[0].batch)) {
        const delivery = deliveries.shift();
        if (!delivery.batch) {
          bridge.event(delivery.name, delivery.payload);
          continue;
        }
        handedOn = true;
        // Its promise's reactions run only after this task, whatever a subscriber throws.
        delivery.taken();
        bridge.channel(delivery.batch);
      }
    } finally {
      if (deliveries.length > 0) postTurn();
    }
  };
  window.addEventListener("message", (event) => {
    if (event.source !== window || event.data !== turnMessage) return;
    event.stopImmediatePropagation();
    deliverBatch();
  }, true);
  // Taken now, so that no later script of the page changes how calls are written or answers and
  // batches read.
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const toBase64 = Uint8Array.prototype.toBase64;
  const encodeBase64 = (bytes) => {
    if (toBase64) return toBase64.call(bytes);
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(binary);
  };
  // A message goes as JSON text: WebKit copies a string across at any size, while it converts an
  // object value by value (about 100 ms on a quiet machine for one 64 KiB paste as an array of
  // numbers, which every keystroke behind it waited for).
  // Arguments that are a Uint8Array travel as Base64 in "byteArgs", which the core reads back
  // straight into bytes.
  const message = (call, cmd, args) => {
    if (args instanceof Uint8Array || args instanceof ArrayBuffer)
      return { token, call, cmd, bytes: Array.from(new Uint8Array(args)) };
    if (args === undefined) return { token, call, cmd, args: {} };
    if (args === null || typeof args !== "object" || Array.isArray(args)) return { token, call, cmd, args };
    const plain = [];
    const bytes = [];
    for (const [key, value] of Object.entries(args)) {
      if (value instanceof Uint8Array) bytes.push([key, encodeBase64(value)]);
      else plain.push([key, value]);
    }
    if (bytes.length === 0) return { token, call, cmd, args };
    return { token, call, cmd, args: Object.fromEntries(plain), byteArgs: Object.fromEntries(bytes) };
  };
  const bridge = {
    invoke(cmd, args) {
      const call = documentKey + ":" + (lastCall += 1);
      return new Promise((resolve, reject) => {
        waiting.set(call, { resolve, reject });
        try {
          handler.postMessage(stringify(message(call, cmd, args)));
        } catch (error) {
          waiting.delete(call);
          reject(error);
        }
      });
    },
    // The core's answer to one call, as the text of {"ok": value} or {"err": text}; false when
    // no call of this document waits for it.
    settle(key, call, text) {
      const waiter = key === token && waiting.get(call);
      if (!waiter) return false;
      waiting.delete(call);
      let reply;
      try {
        reply = parse(text);
      } catch (error) {
        waiter.reject(String(error));
        return true;
      }
      if (reply && Object.prototype.hasOwnProperty.call(reply, "err")) waiter.reject(reply.err);
      else waiter.resolve(reply ? reply.ok : null);
      return true;
    },
    // subscriber: { event(name, payload), channel(batch) }; returns the unsubscribe function.
    subscribe(subscriber) {
      subscribers.add(subscriber);
      return () => subscribers.delete(subscriber);
    },
    event(name, payload) { for (const s of subscribers) if (s.event) s.event(name, payload); },
    channel(batch) { for (const s of subscribers) if (s.channel) s.channel(batch); },
    // A batch as the core sends it: the JSON text of [[channel, index, base64], ...]. Resolves once
    // the batch is handed on.
    channelText(text) {
      const batch = parse(text);
      return new Promise((taken) => {
        deliveries.push({ batch, taken });
        postTurn();
      });
    },
    // An event as the core sends it: its name, and the JSON text of its payload.
    eventText(name, text) {
      const payload = parse(text);
      if (deliveries.length === 0) return bridge.event(name, payload);
      deliveries.push({ name, payload });
    },
  };
  Object.defineProperty(window, "__MARPLUNE__", { value: Object.freeze(bridge), writable: false, configurable: false });
})();
)JS";
}

namespace {

// Puts each member of "byteArgs" (Base64 text) among the arguments as a byte list of its own, so a
// large paste never becomes one JSON value per byte.
std::expected<void, std::string> add_byte_arguments(const Json& byte_args, Json& arguments) {
  if (!byte_args.is_object()) return std::unexpected("unreadable call: byteArgs must be an object");
  // Reached when the message gives args as null, a list or a plain value: there are no named
  // members to join the bytes to.
  if (!arguments.is_object()) return std::unexpected("unreadable call: byteArgs need args that are an object");
  for (const auto& [key, text] : byte_args.items()) {
    // A name found in both args and byteArgs is refused rather than letting one value silently
    // replace the other.
    if (arguments.contains(key)) return std::unexpected("unreadable call: " + key + " is given twice");
    // The type is tested first because get_ref throws on a value that is not a string. Both a
    // wrong type and bad Base64 end as nullopt and share one refusal.
    auto bytes = text.is_string() ? from_base64(text.get_ref<const std::string&>()) : std::nullopt;
    if (!bytes) return std::unexpected("unreadable call: byteArgs." + key + " is not Base64 text");
    // Members added before a later one fails stay in the arguments; the caller then drops the
    // whole call, so a half-filled set is never returned.
    arguments[key] = Json::binary(std::move(*bytes));
  }
  return {};
}

}  // namespace

// The first failed check decides the reason. The token is only required to be a string here;
// whether it is the right one is decided in PageCalls::origin_of.
std::expected<IncomingCall, UnreadableCall> parse_page_message(std::string_view json_text) {
  auto message = parse_json(json_text);
  if (!message) return std::unexpected(UnreadableCall{"unreadable call: " + message.error(), {}});
  if (!message->is_object()) return std::unexpected(UnreadableCall{"unreadable call: not an object", {}});
  // Checked before token and cmd, so that later failures can carry the key and route can reject
  // the waiting promise. A message with call "k:1" and a numeric cmd fails under "k:1"; one
  // without call fails with an empty key and is only logged.
  auto call = message->find("call");
  if (call == message->end() || !call->is_string() || call->get_ref<const std::string&>().empty()) {
    return std::unexpected(UnreadableCall{"unreadable call: call must be a non-empty string", {}});
  }
  std::string call_key = call->get<std::string>();
  auto token = message->find("token");
  auto command = message->find("cmd");
  if (token == message->end() || !token->is_string() || command == message->end() || !command->is_string()) {
    return std::unexpected(UnreadableCall{"unreadable call: token and cmd must be strings", std::move(call_key)});
  }
  IncomingCall incoming{
      token->get<std::string>(), std::move(call_key), {command->get<std::string>(), std::nullopt, {}}};
  // Without args the arguments stay nullopt, which differs from args given as null: that is kept
  // as a JSON null. Moving the member out is fine because the parsed message is local and args is
  // not read from it again.
  if (auto args = message->find("args"); args != message->end()) incoming.call.arguments = std::move(*args);
  if (auto byte_args = message->find("byteArgs"); byte_args != message->end()) {
    // A call may bring byteArgs alone. The empty object gives them a place to go and makes the
    // dereference on the next step valid.
    if (!incoming.call.arguments) incoming.call.arguments = Json::object();
    if (auto added = add_byte_arguments(*byte_args, *incoming.call.arguments); !added) {
      return std::unexpected(UnreadableCall{added.error(), std::move(incoming.call_key)});
    }
  }
  return incoming;
}

// A success already holds JSON text and is spliced in as it stands, so 5 becomes {"ok":5}; it must
// be valid JSON, or the page fails to parse the envelope and rejects the call. An error is plain
// text and goes through Json for its quotes and escapes.
std::string reply_envelope(const CallResult& result) {
  if (result) return "{\"ok\":" + *result + "}";
  return "{\"err\":" + to_compact(Json(result.error())) + "}";
}

std::optional<std::uint64_t> parse_channel_reference(const Json& value) {
  static constexpr std::string_view kPrefix = "__CHANNEL__:";
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  // The prefix alone names no channel, so at least one character must follow it.
  if (!text.starts_with(kPrefix) || text.size() == kPrefix.size()) return std::nullopt;
  std::uint64_t id = 0;
  auto [end, error] = std::from_chars(text.data() + kPrefix.size(), text.data() + text.size(), id);
  // The number must fill the rest of the text: "__CHANNEL__:42" gives 42, while "__CHANNEL__:42x"
  // stops at the x and is refused. A minus sign or a value beyond 64 bits makes from_chars report
  // an error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

}  // namespace marplune::desktop
