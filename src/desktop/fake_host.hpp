// A headless Host for tests: the same threading contract (a main loop on the thread that calls
// `run`, `post` from anywhere) without a window. It records what the core asked of the window
// system and lets a test play the user (close the window, answer a message box) and the page
// (post a call, which goes through the same routing as the window's page's calls).
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "desktop/app_context.hpp"
#include "desktop/host.hpp"
#include "desktop/page_calls.hpp"

namespace marplune::desktop {

class FakeHost final : public Host {
 public:
  struct Event {
    std::string name;
    std::string payload_json;
  };
  struct ChannelMessage {
    std::uint64_t channel;
    std::vector<std::uint8_t> bytes;
  };

  // `automation` makes it a host started for automation, whose page calls reach its commands.
  explicit FakeHost(std::optional<PageCallAutomation> automation = std::nullopt);
  ~FakeHost() override;

  int run(Handlers handlers) override;
  void post(std::function<void()> task) override;
  void request_exit(int code) override;
  bool on_main_thread() const override;
  ChannelPtr open_channel(std::uint64_t id) override;

  void show_message_box(MessageBox box, std::function<void(MessageAnswer)> done) override;
  void pick_files(FilePicker picker, std::function<void(std::optional<std::vector<std::string>>)> done) override;
  std::optional<std::string> clipboard_text() override { return clipboard_text_; }
  std::optional<ClipboardImage> clipboard_image() override { return clipboard_image_; }
  std::expected<void, std::string> set_clipboard_image(const ClipboardImage& image) override {
    clipboard_image_ = image;
    clipboard_text_.reset();
    return {};
  }
  std::optional<std::string> primary_selection_text() override { return primary_selection_text_; }
  void set_primary_selection_text(const std::string& text) override { primary_selection_text_ = text; }
  void set_title(const std::string& title) override { title_ = title; }
  void set_theme(WindowTheme theme) override { theme_ = theme; }
  void start_dragging() override {}
  void toggle_maximize() override { maximized_ = !maximized_; }
  void focus() override {}
  std::expected<void, std::string> show_notification(const std::string& title, const std::string& body) override;
  std::expected<void, std::string> open_uri(const std::string& uri) override;
  void restart() override { request_exit(0); }
  std::string page_origin() const override;
  std::string framework_version() const override { return "headless"; }

  // --- the test's side; any thread unless noted ---
  // The user clicks the window's close button: a close that is not vetoed ends the loop with 0.
  void request_close();
  // Waits (bounded) until a message box is open, and returns it.
  std::optional<MessageBox> wait_for_message_box(std::chrono::milliseconds limit);
  // Answers the oldest open message box.
  void answer_message_box(MessageAnswer answer);
  // The page at `page_uri` posts `message`, a call as the bootstrap writes it; it is routed on the
  // main loop. The app's own page carries `page_token()`.
  void post_page_message(std::string message, std::string page_uri);
  const std::string& page_token() const { return page_calls_->token(); }
  // Waits (bounded) for the answer to the call named `call_key`.
  std::optional<CallResult> wait_for_page_answer(const std::string& call_key, std::chrono::milliseconds limit);

  std::vector<Event> events() const;
  std::vector<ChannelMessage> channel_messages() const;
  std::vector<std::string> opened_uris() const;
  // Title and body of each notification shown, oldest first.
  std::vector<std::pair<std::string, std::string>> notifications() const;
  // Main loop only (or after `run` returned).
  const std::string& title() const { return title_; }
  WindowTheme theme() const { return theme_; }
  bool maximized() const { return maximized_; }
  void set_clipboard_text(std::optional<std::string> text) { clipboard_text_ = std::move(text); }

 protected:
  Result<void> deliver(std::string_view name, std::string payload_json) override;

 private:
  class FakeChannel;
  class FakeNotifier;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  bool running_ = false;
  bool ended_ = false;
  std::optional<int> exit_code_;
  std::thread::id loop_thread_;
  Handlers handlers_;

  std::deque<std::pair<MessageBox, std::function<void(MessageAnswer)>>> open_boxes_;
  std::vector<Event> events_;
  std::vector<ChannelMessage> channel_messages_;
  std::vector<std::string> opened_uris_;
  std::vector<std::pair<std::string, std::string>> notifications_;
  std::optional<std::string> clipboard_text_;
  std::optional<ClipboardImage> clipboard_image_;
  std::optional<std::string> primary_selection_text_;
  std::string title_;
  WindowTheme theme_ = WindowTheme::System;
  bool maximized_ = false;
  std::map<std::string, CallResult> page_answers_;

  const AppContext context_;
  const std::unique_ptr<FakeNotifier> notifier_;
  // Last, so that its worker is joined before anything the calls' jobs use goes.
  const std::unique_ptr<PageCalls> page_calls_;
};

}  // namespace marplune::desktop
