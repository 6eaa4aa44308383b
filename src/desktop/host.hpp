// The desktop framework layer: one window with a webview showing the embedded page, its event loop,
// page calls in, events and channel messages out, and the few window-system services the program
// uses (message boxes, pickers, clipboard, opening URLs). The GTK/WebKit backend and a headless
// fake implement it; nothing above this layer includes a GTK or WebKit header.
//
// Threads: `run` owns the calling (main) thread. `post`, `request_exit`, event emission and
// channel sends may come from any thread; everything else runs on the main loop.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/channel.hpp"
#include "common/event_sink.hpp"
#include "common/json.hpp"
#include "desktop/permissions.hpp"

namespace marplune::desktop {

// One call from the page: a command name with a JSON arguments object, or (nullopt) a raw byte
// payload, which no command of this program accepts.
struct PageCall {
  std::string command;
  std::optional<Json> arguments;
  CallOrigin origin;
};

// The answer to one call: compact JSON text, or the plain text the page's promise rejects with.
using CallResult = std::expected<std::string, std::string>;
// Answers a call exactly once, from any thread.
using CallResponder = std::function<void(CallResult)>;

enum class MessageLevel { Info, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No, Closed };

struct MessageBox {
  MessageLevel level = MessageLevel::Info;
  std::string title;
  std::string text;
  MessageButtons buttons = MessageButtons::Ok;
  // The page's own texts for the button that answers Ok or Yes and for the one that answers
  // Cancel or No; empty keeps the desktop's stock label.
  std::string accept_label;
  std::string decline_label;
};

// A named group of file kinds a picker offers, by extension without the dot ("png").
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FilePicker {
  std::string title;
  bool directory = false;
  bool multiple = false;
  bool save = false;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
};

enum class WindowTheme { System, Light, Dark };

// Pixels red, green, blue, alpha, 8 bits each, rows top to bottom without gaps.
struct ClipboardImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

class Host : public EventSink {
 public:
  struct Handlers {
    // A call of the program's own commands (plugin calls are the host's own business).
    std::function<void(PageCall, CallResponder)> on_command;
    // The window is asked to close; true keeps it open.
    std::function<bool()> on_close_requested;
    // Once, when the event loop is ready.
    std::function<void()> on_ready;
    // Once, when the event loop is ending, before `run` returns.
    std::function<void()> on_exit;
  };

  // Shows the window and runs the event loop until an exit; returns the exit code asked for.
  virtual int run(Handlers handlers) = 0;
  // Runs `task` on the main loop. Tasks posted after the loop has ended are dropped unrun.
  virtual void post(std::function<void()> task) = 0;
  // Ends the event loop with `code` (the exit event follows).
  virtual void request_exit(int code) = 0;
  virtual bool on_main_thread() const = 0;

  // A sender for the page's channel "__CHANNEL__:<id>"; messages arrive in order.
  virtual ChannelPtr open_channel(std::uint64_t id) = 0;

  // Main loop only. The box does not block the loop; `done` runs on the main loop.
  virtual void show_message_box(MessageBox box, std::function<void(MessageAnswer)> done) = 0;
  // nullopt when cancelled; `done` runs on the main loop.
  virtual void pick_files(FilePicker picker, std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
  // nullopt when the clipboard holds no text (or no image).
  virtual std::optional<std::string> clipboard_text() = 0;
  virtual std::optional<ClipboardImage> clipboard_image() = 0;
  virtual std::expected<void, std::string> set_clipboard_image(const ClipboardImage& image) = 0;
  // The X PRIMARY selection: what was last selected anywhere, pasted by a middle click. nullopt
  // when it holds no text.
  virtual std::optional<std::string> primary_selection_text() = 0;
  virtual void set_primary_selection_text(const std::string& text) = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual void set_theme(WindowTheme theme) = 0;
  virtual void start_dragging() = 0;
  virtual void toggle_maximize() = 0;
  virtual void focus() = 0;
  // Through the one notifier the page's notifications use too, so under automation every
  // notification lands in the same record. The error is the notification service's own text.
  virtual std::expected<void, std::string> show_notification(const std::string& title, const std::string& body) = 0;
  // Opens a URL with the desktop's handler; the error text says why it could not.
  virtual std::expected<void, std::string> open_uri(const std::string& uri) = 0;
  // Starts the program again (same arguments) and ends this one.
  virtual void restart() = 0;
  // The window engine and its version ("WebKitGTK 2.50.6"): what the page learns of the framework.
  virtual std::string framework_version() const = 0;
  // "scheme://host[:port]" of the page the window trusts: the embedded files' own origin, or the
  // development server's in a build made to show it.
  virtual std::string page_origin() const = 0;
};

using HostPtr = std::shared_ptr<Host>;

// Runs `work` on the main loop and waits for its result. On the main thread it runs at once.
// nullopt when the loop ended before the work could run.
template <typename T>
std::optional<T> run_on_main(Host& host, std::function<T()> work) {
  if (host.on_main_thread()) return work();
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  // A task dropped unrun breaks the promise, which ends the wait instead of hanging it.
  host.post([promise = std::move(promise), work = std::move(work)]() mutable { promise->set_value(work()); });
  try {
    return future.get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

}  // namespace marplune::desktop
