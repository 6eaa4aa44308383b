/*
 * Maps parsed JSON bodies to HTTP replies. The two MCP routes share handle_mcp_request and differ
 * in where its result goes: into the HTTP answer itself, or onto the session's stream with an
 * empty 202 as the answer. The hook routes run no tool; they check or default their fields and
 * emit an event.
 */
#include "mcp_server/route_handlers.hpp"

#include "common/json.hpp"
#include "common/page_events.hpp"
#include "mcp_server/json_rpc.hpp"
#include "mcp_tools/tool_arguments.hpp"

namespace marplune::mcp_server {

using mcp_tools::text_argument;

HttpReply mcp_post_handler(mcp_tools::ToolServices& services, const Json& message) {
  const auto reply = handle_mcp_request(services, message);
  if (!reply) return {202, "application/json", "{}", {}};
  return {200, "application/json", to_compact(*reply), {}};
}

HttpReply message_handler(mcp_tools::ToolServices& services, const SessionTable& sessions, const QueryParameters& query,
                          const Json& message) {
  const auto session = query.find("sessionId");
  // This check and the session check come before the message is handled, so a refused request has
  // no side effects.
  if (session == query.end()) return empty_reply(400);
  // Running a tool whose result nobody can receive would only do harm.
  if (!sessions.contains(session->second)) return empty_reply(404);
  // The handler returns only after the request has been handled, so the reply is queued on the
  // stream before the 202 is returned. A message without a reply queues nothing.
  if (const auto reply = handle_mcp_request(services, message)) {
    // The stream may have closed while the tool ran; the reply is then dropped.
    (void)sessions.send(session->second, to_compact(*reply));
  }
  return empty_reply(202);
}

HttpReply notify_hook_handler(EventSink& events, const Json& body) {
  // Neither field is required here: a missing title or body gets a default, unlike the rename
  // hook, which answers 400.
  const auto title = text_argument(body, "title").value_or("Marplune");
  const auto text = text_argument(body, "body").value_or("");
  (void)events.emit(kHookNotifyEvent, Json{{"body", text}, {"title", title}});
  return empty_reply(200);
}

HttpReply rename_hook_handler(EventSink& events, const Json& body) {
  const auto cwd = text_argument(body, "cwd");
  const auto name = text_argument(body, "name");
  if (!cwd || !name || cwd->empty() || name->empty()) return empty_reply(400);
  (void)events.emit(kHookRenameEvent, Json{{"cwd", *cwd}, {"name", *name}});
  return empty_reply(200);
}

}  // namespace marplune::mcp_server
