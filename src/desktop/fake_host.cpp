/*
 * Runs the host without a window: run() drains a task queue on the calling thread, while other
 * threads post work to it and read back what was recorded. Page messages go through the page-call
 * router on that loop, and its answers are stored by call key. One mutex guards the queue and the
 * records, and one condition variable wakes both the loop and callers waiting for a box or an
 * answer.
 */
#include "desktop/fake_host.hpp"

#include "desktop/notifier.hpp"
#include "desktop/page_bridge.hpp"

namespace marplune::desktop {

// The page's notifications land in the same record as the core's.
class FakeHost::FakeNotifier final : public Notifier {
 public:
  explicit FakeNotifier(FakeHost& host) : host_(host) {}
  bool available() override { return true; }
  std::expected<void, std::string> show(const std::string& title, const std::string& body) override {
    return host_.show_notification(title, body);
  }

 private:
  FakeHost& host_;
};

class FakeHost::FakeChannel final : public Channel {
 public:
  FakeChannel(FakeHost& host, std::uint64_t id) : host_(host), id_(id) {}
  Result<void> send(std::span<const std::uint8_t> chunk) override {
    std::lock_guard lock(host_.mutex_);
    // Once run() has left its loop, sends fail as they would with the page gone.
    if (host_.ended_) return fail(AppError::pty("the page of this channel is gone"));
    host_.channel_messages_.push_back({id_, {chunk.begin(), chunk.end()}});
    host_.changed_.notify_all();
    return {};
  }

 private:
  FakeHost& host_;
  std::uint64_t id_;
};

FakeHost::FakeHost(std::optional<PageCallAutomation> automation)
    : context_(build_app_context(embedded_frontend_assets())),
      notifier_(std::make_unique<FakeNotifier>(*this)),
      page_calls_(std::make_unique<PageCalls>(
          PageCallServices{.host = *this, .context = context_, .notifier = *notifier_, .automation = automation},
          page_origin(), [this](const std::string& call_key, const std::string&, const CallResult& result) {
            // A second answer under the same key replaces the first.
            std::lock_guard lock(mutex_);
            page_answers_.insert_or_assign(call_key, result);
            changed_.notify_all();
          })) {}

FakeHost::~FakeHost() = default;

int FakeHost::run(Handlers handlers) {
  {
    std::lock_guard lock(mutex_);
    handlers_ = std::move(handlers);
    loop_thread_ = std::this_thread::get_id();
    running_ = true;
  }
  // Called without the lock, so it may post. Tasks posted before run() stay queued and start after
  // it returns.
  if (handlers_.on_ready) handlers_.on_ready();
  std::unique_lock lock(mutex_);
  while (!exit_code_) {
    changed_.wait(lock, [&] { return !tasks_.empty() || exit_code_; });
    // The exit code is checked between tasks, so whatever is queued behind the exit never runs.
    while (!tasks_.empty() && !exit_code_) {
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      // Tasks take this mutex themselves, for example through post(), so it cannot be held while
      // one runs.
      lock.unlock();
      task();
      lock.lock();
    }
  }
  // Set under the same lock that takes the queue, so a later post() is dropped instead of landing
  // in a queue nobody drains.
  ended_ = true;
  auto dropped_tasks = std::move(tasks_);  // destroyed outside the lock: they may post
  auto dropped_boxes = std::move(open_boxes_);
  tasks_.clear();
  open_boxes_.clear();
  lock.unlock();
  dropped_tasks.clear();
  dropped_boxes.clear();
  if (handlers_.on_exit) handlers_.on_exit();
  return *exit_code_;
}

void FakeHost::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (ended_) return;
  tasks_.push_back(std::move(task));
  changed_.notify_all();
}

// Exit is a task like any other and waits its turn: post A, request_exit(3), post B runs A, drops
// B and makes run() return 3.
void FakeHost::request_exit(int code) {
  post([this, code] {
    std::lock_guard lock(mutex_);
    exit_code_ = code;
    changed_.notify_all();
  });
}

bool FakeHost::on_main_thread() const {
  std::lock_guard lock(mutex_);
  return running_ && std::this_thread::get_id() == loop_thread_;
}

ChannelPtr FakeHost::open_channel(std::uint64_t id) { return std::make_shared<FakeChannel>(*this, id); }

// The callback waits with its box until answer_message_box() takes it; if the loop ends first, it
// is destroyed uncalled.
void FakeHost::show_message_box(MessageBox box, std::function<void(MessageAnswer)> done) {
  std::lock_guard lock(mutex_);
  open_boxes_.emplace_back(std::move(box), std::move(done));
  changed_.notify_all();
}

void FakeHost::pick_files(FilePicker, std::function<void(std::optional<std::vector<std::string>>)> done) {
  // Every picker counts as cancelled. The answer is posted, so it arrives on the loop and not
  // inside this call.
  post([done = std::move(done)] { done(std::nullopt); });
}

std::expected<void, std::string> FakeHost::open_uri(const std::string& uri) {
  std::lock_guard lock(mutex_);
  opened_uris_.push_back(uri);
  return {};
}

std::string FakeHost::page_origin() const { return std::string(kAppOrigin); }

std::expected<void, std::string> FakeHost::show_notification(const std::string& title, const std::string& body) {
  std::lock_guard lock(mutex_);
  notifications_.emplace_back(title, body);
  return {};
}

std::vector<std::pair<std::string, std::string>> FakeHost::notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

void FakeHost::request_close() {
  post([this] {
    // A handler that returns true keeps the host running; with no handler the close goes through
    // with code 0.
    const bool vetoed = handlers_.on_close_requested && handlers_.on_close_requested();
    if (!vetoed) request_exit(0);
  });
}

// Returns a copy of the oldest box and leaves it open, so it can still be answered; nullopt when
// the limit passes first.
std::optional<MessageBox> FakeHost::wait_for_message_box(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, limit, [&] { return !open_boxes_.empty(); })) return std::nullopt;
  return open_boxes_.front().first;
}

void FakeHost::answer_message_box(MessageAnswer answer) {
  post([this, answer] {
    std::function<void(MessageAnswer)> done;
    {
      std::lock_guard lock(mutex_);
      // With no box open when the task runs, the answer is discarded and not kept for a later box.
      if (open_boxes_.empty()) return;
      done = std::move(open_boxes_.front().second);
      open_boxes_.pop_front();
    }
    // Called after the lock is released, since the callback may open another box, which locks
    // again.
    done(answer);
  });
}

void FakeHost::post_page_message(std::string message, std::string page_uri) {
  post([this, message = std::move(message), page_uri = std::move(page_uri)] {
    page_calls_->route(message, page_uri, handlers_.on_command);
  });
}

// The answer stays stored, so waiting again on the same key returns at once.
std::optional<CallResult> FakeHost::wait_for_page_answer(const std::string& call_key, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, limit, [&] { return page_answers_.contains(call_key); })) return std::nullopt;
  return page_answers_.at(call_key);
}

std::vector<FakeHost::Event> FakeHost::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<FakeHost::ChannelMessage> FakeHost::channel_messages() const {
  std::lock_guard lock(mutex_);
  return channel_messages_;
}

std::vector<std::string> FakeHost::opened_uris() const {
  std::lock_guard lock(mutex_);
  return opened_uris_;
}

// Unlike a channel's send, this still records and succeeds after the loop has ended.
Result<void> FakeHost::deliver(std::string_view name, std::string payload_json) {
  std::lock_guard lock(mutex_);
  events_.push_back({std::string(name), std::move(payload_json)});
  return {};
}

}  // namespace marplune::desktop
