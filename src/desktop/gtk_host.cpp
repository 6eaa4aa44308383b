#include "desktop/gtk_host.hpp"

#include <gtk/gtk.h>
#include <sodium.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

#include "common/file_io.hpp"
#include "common/log.hpp"
#include "common/owned_file_read.hpp"
#include "common/page_events.hpp"
#include "desktop/asset_server.hpp"
#include "desktop/automation_seams.hpp"
#include "desktop/automation_session.hpp"
#include "desktop/channel_hub.hpp"
#include "desktop/gtk_clipboard.hpp"
#include "desktop/gtk_dialogs.hpp"
#include "desktop/notifier.hpp"
#include "desktop/page_bridge.hpp"
#include "desktop/page_calls.hpp"
#include "desktop/page_failure_texts.hpp"
#include "desktop/page_restarts.hpp"
#include "desktop/pending_page_runs.hpp"
#include "desktop/plugins.hpp"
#include "desktop/relaunch.hpp"
#include "desktop/render_node.hpp"
#include "desktop/stop_signals.hpp"
#include "desktop/window_size.hpp"

namespace marplune::desktop {
namespace {

// A development build shows the front end's development server (with live reload) instead of the
// files embedded at build time.
#ifdef MARPLUNE_DEV_SERVER
constexpr bool kDevelopmentBuild = true;
#else
constexpr bool kDevelopmentBuild = false;
#endif

// Holds one GObject reference and drops it at scope end.
template <typename T>
class GObjectRef {
 public:
  GObjectRef() = default;
  explicit GObjectRef(T* object) : object_(object) {}
  GObjectRef(const GObjectRef&) = delete;
  GObjectRef& operator=(const GObjectRef&) = delete;
  GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectRef& operator=(GObjectRef&& other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectRef() {
    if (object_) g_object_unref(object_);
  }
  T* get() const { return object_; }

 private:
  T* object_ = nullptr;
};

// The program a link opens inherits, through GIO, this process's environment, which also holds
// the web engine's own variables: the launch gets the user's environment instead, each variable
// of the process that the user's lacks taken out.
void give_user_environment(GAppLaunchContext* context, const std::vector<std::string>& environment) {
  std::set<std::string, std::less<>> names;
  for (const auto& entry : environment) {
    const auto equals = entry.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    const std::string name = entry.substr(0, equals);
    g_app_launch_context_setenv(context, name.c_str(), entry.c_str() + equals + 1);
    names.insert(name);
  }
  for (char** entry = ::environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0 || names.contains(text.substr(0, equals))) continue;
    g_app_launch_context_unsetenv(context, std::string(text.substr(0, equals)).c_str());
  }
}

// Runs a page function with its arguments. Floating arguments handed to WebKit are never freed, so
// the call holds a reference of its own across it and drops it after: WebKit is then the only
// owner of whatever it keeps.
void call_page_function(WebKitWebView* view, std::string_view body, GVariantBuilder& arguments,
                        GAsyncReadyCallback on_done, gpointer data) {
  GVariant* owned = g_variant_ref_sink(g_variant_builder_end(&arguments));
  webkit_web_view_call_async_javascript_function(view, body.data(), static_cast<gssize>(body.size()), owned, nullptr,
                                                 nullptr, nullptr, on_done, data);
  g_variant_unref(owned);
}

std::string uri_path(const char* uri) {
  // marplune://localhost/<path>?<query>: the table is keyed by the path alone.
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  std::string path = parsed ? g_uri_get_path(parsed) : "/";
  if (parsed) g_uri_unref(parsed);
  return path.empty() ? "/" : path;
}

std::unique_ptr<Notifier> make_notifier(const AutomationSeams& seams, const std::string& app_name) {
  if (seams.notifications) return std::make_unique<RecordingNotifier>(*seams.notifications);
  return std::make_unique<LibnotifyNotifier>(app_name);
}

class GtkHost final : public Host, public PageScripts {
 public:
  GtkHost(AppContext context, GtkHostOptions options)
      : context_(std::move(context)),
        options_(std::move(options)),
        assets_(context_.assets, context_.csp),
        // The test stand-ins exist only under automation; a normal start never looks for them.
        seams_(options_.automation ? automation_seams_from_environment() : AutomationSeams{}),
        notifier_(make_notifier(seams_, context_.product_name)),
        main_thread_(std::this_thread::get_id()),
        hub_(ChannelHub::create(*this)) {
    if (seams_.update_endpoint) context_.updater.endpoints = {*seams_.update_endpoint};
    if (seams_.update_pubkey) context_.updater.pubkey = *seams_.update_pubkey;
  }

  ~GtkHost() override { hub_->page_gone(); }

  int run(Handlers handlers) override {
    handlers_ = std::move(handlers);
    build_window();
    end_main_loop_on_stop_signals(exit_code_);
    g_idle_add_full(G_PRIORITY_DEFAULT, &GtkHost::on_ready_idle, this, nullptr);
    gtk_main();

    std::deque<std::function<void()>> dropped;  // destroyed outside the lock: they may post
    {
      std::lock_guard lock(tasks_mutex_);
      loop_ended_ = true;
      dropped.swap(tasks_);
    }
    dropped.clear();
    hub_->page_gone();
    keep_window_size();
    if (handlers_.on_exit) handlers_.on_exit();
    if (window_) gtk_widget_destroy(window_);
    window_ = nullptr;
    content_ = nullptr;
    web_view_ = nullptr;
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    if (restart_requested_) relaunch(options_.argv, options_.environment);
    return exit_code_;
  }

  void post(std::function<void()> task) override {
    {
      std::lock_guard lock(tasks_mutex_);
      if (loop_ended_) return;
      tasks_.push_back(std::move(task));
      if (wake_pending_) return;
      wake_pending_ = true;
    }
    g_idle_add_full(G_PRIORITY_DEFAULT, &GtkHost::on_tasks_idle, this, nullptr);
  }

  void request_exit(int code) override {
    post([this, code] {
      exit_code_ = code;
      gtk_main_quit();
    });
  }

  bool on_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

  ChannelPtr open_channel(std::uint64_t id) override { return hub_->open(id); }

  void evaluate(std::string script, std::function<void()> done) override {
    if (!web_view_) return;
    webkit_web_view_evaluate_javascript(web_view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, &GtkHost::on_page_ran<webkit_web_view_evaluate_javascript_finish>,
                                        page_run_ticket(std::move(done)));
  }

  // Names one open run for its end. The table is held weakly: WebKit may report an end while the
  // window is being taken down.
  struct PageRunTicket {
    std::weak_ptr<PendingPageRuns> runs;
    std::uint64_t id = 0;
  };
  gpointer page_run_ticket(std::function<void()> done) {
    return new PageRunTicket{.runs = pending_runs_, .id = pending_runs_->start(std::move(done))};
  }

  // The end of a script or function run for the core itself: there is nothing to read back.
  template <JSCValue* (*finish)(WebKitWebView*, GAsyncResult*, GError**)>
  static void on_page_ran(GObject* view, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<PageRunTicket> ticket(static_cast<PageRunTicket*>(data));
    GError* error = nullptr;
    if (JSCValue* value = finish(WEBKIT_WEB_VIEW(view), result, &error)) g_object_unref(value);
    if (error) g_error_free(error);
    const auto runs = ticket->runs.lock();
    if (!runs) return;
    if (auto done = runs->finish(ticket->id)) done();
  }

  // A batch travels as a function argument, like an answer: the page parses its JSON text, and
  // the Base64 in it never passes through the script parser.
  void deliver_channels(std::string batch_json, std::function<void()> done) override {
    if (!web_view_) return;
    // Handed to GLib without a copy: ASCII JSON is already a valid GVariant string.
    auto* text = new std::string(std::move(batch_json));
    GVariant* batch = g_variant_new_from_data(
        G_VARIANT_TYPE_STRING, text->c_str(), text->size() + 1, TRUE,
        [](gpointer data) { delete static_cast<std::string*>(data); }, text);
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "batch", batch);
    call_page_function(web_view_, kChannelFunctionBody, arguments,
                       &GtkHost::on_page_ran<webkit_web_view_call_async_javascript_function_finish>,
                       page_run_ticket(std::move(done)));
  }

  void show_message_box(MessageBox box, std::function<void(MessageAnswer)> done) override {
    const std::vector<std::string> labels = show_gtk_message_box(box, std::move(done));
    if (!seams_.message_boxes) return;
    if (auto recorded = record_message_box(*seams_.message_boxes, box, labels); !recorded) {
      log::warn(log::kCommands, recorded.error());
    }
  }

  void pick_files(FilePicker picker, std::function<void(std::optional<std::vector<std::string>>)> done) override {
    if (seams_.picks) return done(scripted_pick(*seams_.picks));
    show_gtk_file_picker(GTK_WINDOW(window_), picker, std::move(done));
  }

  std::optional<std::string> clipboard_text() override { return read_clipboard_text(); }
  std::optional<std::string> primary_selection_text() override { return read_primary_selection_text(display()); }
  void set_primary_selection_text(const std::string& text) override { write_primary_selection_text(display(), text); }
  std::optional<ClipboardImage> clipboard_image() override { return read_clipboard_image(); }
  std::expected<void, std::string> set_clipboard_image(const ClipboardImage& image) override {
    return write_clipboard_image(image);
  }

  void set_title(const std::string& title) override {
    if (window_) gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  }

  void set_theme(WindowTheme theme) override {
    GtkSettings* settings = gtk_settings_get_default();
    if (theme == WindowTheme::System) {
      gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
    } else {
      g_object_set(settings, "gtk-application-prefer-dark-theme", theme == WindowTheme::Dark, nullptr);
    }
  }

  void start_dragging() override {
    if (!window_) return;
    GdkDisplay* display = gtk_widget_get_display(window_);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    gint x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
  }

  void toggle_maximize() override {
    if (!window_) return;
    if (gtk_window_is_maximized(GTK_WINDOW(window_))) {
      gtk_window_unmaximize(GTK_WINDOW(window_));
    } else {
      gtk_window_maximize(GTK_WINDOW(window_));
    }
  }

  void focus() override {
    if (window_) gtk_window_present(GTK_WINDOW(window_));
  }

  std::expected<void, std::string> show_notification(const std::string& title, const std::string& body) override {
    return notifier_->show(title, body);
  }

  std::expected<void, std::string> open_uri(const std::string& uri) override {
    if (seams_.opened) return record_opened(*seams_.opened, uri);
    GObjectRef<GdkAppLaunchContext> context(gdk_display_get_app_launch_context(display()));
    gdk_app_launch_context_set_timestamp(context.get(), GDK_CURRENT_TIME);
    give_user_environment(G_APP_LAUNCH_CONTEXT(context.get()), options_.environment);
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), &error)) return {};
    std::string reason = error ? error->message : "cannot open " + uri;
    if (error) g_error_free(error);
    return std::unexpected(reason);
  }

  std::string page_origin() const override { return page_origin_; }

  std::string framework_version() const override {
    return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
           std::to_string(webkit_get_minor_version()) + "." + std::to_string(webkit_get_micro_version());
  }

  void restart() override {
    restart_requested_ = true;
    request_exit(0);
  }

 protected:
  // An event travels as the arguments of a page function, like an answer and a batch: its name and
  // payload are values, so neither changes what the script does.
  Result<void> deliver(std::string_view name, std::string payload_json) override {
    if (!is_valid_utf8(payload_json)) payload_json = lossy_utf8(payload_json);  // a GVariant string must be UTF-8
    post([this, name = std::string(name), payload = std::move(payload_json)] {
      if (!web_view_) return;
      GVariantBuilder arguments;
      g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&arguments, "{sv}", "name", g_variant_new_string(name.c_str()));
      g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(payload.c_str()));
      call_page_function(web_view_, kEventFunctionBody, arguments,
                         &GtkHost::on_page_ran<webkit_web_view_call_async_javascript_function_finish>,
                         page_run_ticket(nullptr));
    });
    return {};
  }

 private:
  GdkDisplay* display() const { return window_ ? gtk_widget_get_display(window_) : gdk_display_get_default(); }

  void build_window() {
    web_context_ = GObjectRef<WebKitWebContext>(webkit_web_context_new());
    WebKitWebContext* web_context = web_context_.get();
    webkit_web_context_register_uri_scheme(web_context, std::string(kAppScheme).c_str(), &GtkHost::on_scheme_request,
                                           this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());

    // The page shows desktop notifications through its own Notification interface; its origin is
    // the only one that ever loads, so it holds the permission from the start.
    WebKitSecurityOrigin* own_origin = webkit_security_origin_new_for_uri((page_origin_ + "/").c_str());
    GList* allowed_origins = g_list_append(nullptr, own_origin);
    webkit_web_context_initialize_notification_permissions(web_context, allowed_origins, nullptr);
    g_list_free(allowed_origins);
    webkit_security_origin_unref(own_origin);

    if (options_.automation) allow_automation(web_context, automation_target_);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string allowed = page_origin_ + "/*";
    const char* allow_list[] = {allowed.c_str(), nullptr};
    const std::string bootstrap = bootstrap_script(page_calls_.token());
    WebKitUserScript* script = webkit_user_script_new(bootstrap.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // Calls come in as plain messages; their answers go out as calls of a page function (see
    // `answer`), not as the message's reply value.
    const std::string signal = "script-message-received::" + std::string(kMessageHandlerName);
    g_signal_connect(content, signal.c_str(), G_CALLBACK(&GtkHost::on_script_message), this);
    webkit_user_content_manager_register_script_message_handler(content, std::string(kMessageHandlerName).c_str());

    web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                             content, "is-controlled-by-automation", options_.automation, nullptr));
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(web_view_);
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    // Under automation the page's console (CSP reports included) goes to stderr, where tests read it.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, options_.automation);
    // Without a GPU the engine's compositor draws every frame of an animation through Mesa's
    // software renderer on every core: the overlay scroll bar that fades out after the sidebar
    // scrolls or grows cost 9.3 processor seconds a time, against 0.36 painted without compositing,
    // which also keeps the web process 100 MiB smaller.
    if (!has_usable_render_node()) {
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    g_signal_connect(web_view_, "decide-policy", G_CALLBACK(&GtkHost::on_decide_policy), this);
    g_signal_connect(web_view_, "create", G_CALLBACK(&GtkHost::on_create_web_view), this);
    g_signal_connect(web_view_, "load-changed", G_CALLBACK(&GtkHost::on_load_changed), this);
    g_signal_connect(web_view_, "close", G_CALLBACK(&GtkHost::on_web_view_close), this);
    g_signal_connect(web_view_, "drag-data-received", G_CALLBACK(&GtkHost::on_drag_data_received), this);
    g_signal_connect(web_view_, "web-process-terminated", G_CALLBACK(&GtkHost::on_web_process_terminated), this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    const WindowConfig& config = context_.window;
    gtk_window_set_title(GTK_WINDOW(window_), config.title.c_str());
    window_size_ = opening_size();
    gtk_window_set_default_size(GTK_WINDOW(window_), window_size_.width, window_size_.height);
    if (window_size_.maximized) gtk_window_maximize(GTK_WINDOW(window_));
    g_signal_connect(window_, "configure-event", G_CALLBACK(&GtkHost::on_configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(&GtkHost::on_window_state), this);
    GdkGeometry hints{};
    int mask = 0;
    if (config.min_width || config.min_height) {
      hints.min_width = config.min_width.value_or(0);
      hints.min_height = config.min_height.value_or(0);
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_width || config.max_height) {
      hints.max_width = config.max_width.value_or(G_MAXINT);
      hints.max_height = config.max_height.value_or(G_MAXINT);
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, static_cast<GdkWindowHints>(mask));
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(context_.window_icon.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(kWindowIconSide), static_cast<int>(kWindowIconSide),
                                               static_cast<int>(kWindowIconSide * 4), nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(window_), icon);
    g_object_unref(icon);
    g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkHost::on_delete_event), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkHost::on_destroy), this);
    // The page, and in its place the notice shown when the page keeps ending.
    content_ = gtk_stack_new();
    gtk_stack_add_named(GTK_STACK(content_), GTK_WIDGET(web_view_), kPageChild);
    gtk_stack_add_named(GTK_STACK(content_), page_failure_notice(), kFailureChild);
    gtk_container_add(GTK_CONTAINER(window_), content_);

    gtk_widget_show_all(window_);
    show_page();
  }

  // The kept size, fitted to the screen's work area and the window's least size; the configured
  // size when none is kept or it cannot be read.
  WindowSize opening_size() const {
    const WindowConfig& config = context_.window;
    const WindowSize configured{.width = config.width, .height = config.height, .maximized = false};
    if (options_.window_size_file.empty()) return configured;
    // A few dozen bytes are written; anything larger is no file of ours.
    constexpr std::size_t kWindowSizeFileLimit = 4096;
    auto text = read_owned_utf8_file(options_.window_size_file, kWindowSizeFileLimit);
    const auto stored = text ? parse_window_size(*text) : std::nullopt;
    if (!stored) return configured;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return configured;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    const WindowSize fitted = fit_window_size(*stored, {.width = area.width, .height = area.height},
                                              config.min_width.value_or(0), config.min_height.value_or(0));
    return fitted.width > 0 ? fitted : configured;
  }

  // The size as the user left it: a maximized window keeps the size it had before.
  static gboolean on_configure(GtkWidget* window, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    if (!self->window_size_.maximized) {
      gtk_window_get_size(GTK_WINDOW(window), &self->window_size_.width, &self->window_size_.height);
    }
    return FALSE;
  }

  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    static_cast<GtkHost*>(data)->window_size_.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    return FALSE;
  }

  void keep_window_size() const {
    if (options_.window_size_file.empty() || window_size_.width <= 0 || window_size_.height <= 0) return;
    std::error_code error;
    std::filesystem::create_directories(options_.window_size_file.parent_path(), error);
    if (auto written = replace_file_atomically(options_.window_size_file, window_size_json(window_size_)); !written) {
      log::warn(log::kCommands, "the window's size was not kept: " + written.error().text());
    }
  }

  static constexpr const char* kPageChild = "page";
  static constexpr const char* kFailureChild = "page-failure";

  void show_page() {
    const std::string start =
        kDevelopmentBuild ? context_.dev_url : std::string(kAppOrigin) + "/" + context_.window.url;
    webkit_web_view_load_uri(web_view_, start.c_str());
    gtk_stack_set_visible_child_name(GTK_STACK(content_), kPageChild);
    gtk_widget_grab_focus(GTK_WIDGET(web_view_));
  }

  // Plain widgets of this process: they show while no page can. Their texts are set when shown.
  GtkWidget* page_failure_notice() {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_name(box, "page-failure");
    failure_title_ = gtk_label_new(nullptr);
    failure_text_ = gtk_label_new(nullptr);
    gtk_label_set_justify(GTK_LABEL(failure_text_), GTK_JUSTIFY_CENTER);
    failure_button_ = gtk_button_new_with_mnemonic("");
    gtk_widget_set_halign(failure_button_, GTK_ALIGN_CENTER);
    g_signal_connect(failure_button_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                       auto* self = static_cast<GtkHost*>(data);
                       self->restarts_.reset();
                       self->show_page();
                     }),
                     this);
    gtk_box_pack_start(GTK_BOX(box), failure_title_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), failure_text_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), failure_button_, FALSE, FALSE, 0);
    return box;
  }

  // In the locale the page was last set to.
  void show_page_failure_notice() {
    const PageFailureTexts& texts = page_failure_texts(options_.locale ? options_.locale() : std::string());
    gchar* title = g_markup_printf_escaped("<b>%s</b>", std::string(texts.title).c_str());
    gtk_label_set_markup(GTK_LABEL(failure_title_), title);
    g_free(title);
    gtk_label_set_text(GTK_LABEL(failure_text_), std::string(texts.text).c_str());
    gtk_button_set_label(GTK_BUTTON(failure_button_), std::string(texts.button).c_str());
    gtk_stack_set_visible_child_name(GTK_STACK(content_), kFailureChild);
  }

  static const char* termination_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
      case WEBKIT_WEB_PROCESS_CRASHED: return "it crashed";
      case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "it went over its memory limit";
      case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "it was ended on request";
    }
    return "for an unknown reason";
  }

  // The page's process ended, for whatever reason: the document, its widgets and their promises
  // are gone with it, while the bees run on. Nothing the ended page held may hold a bee: every
  // pause a widget kept ends, and every batch it was handed counts as taken. Then the page is
  // loaded again, unless it keeps ending.
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    log::warn(log::kCommands, std::string("the window's page process ended: ") + termination_text(reason));
    self->hub_->page_loaded();
    for (auto& done : self->pending_runs_->abandon_all()) {
      if (done) done();
    }
    if (!self->web_view_) return;
    if (self->restarts_.page_ended(PageRestarts::Clock::now())) {
      // From a later turn: WebKit is still inside its own handling of the end.
      self->post([self] {
        if (self->web_view_) self->show_page();
      });
      return;
    }
    log::error(log::kCommands, "the window's page keeps ending; it is not loaded again until the user asks");
    self->show_page_failure_notice();
  }

  // Main loop. The answer travels as an argument of a page function, never as a script value of
  // this process: WebKit copies a message's reply value only out of a script context of its own
  // (a value of any other context is walked under the wrong engine and crashes it once it is
  // large), and it drops that context after a few idle seconds, so a late answer would have no
  // context left to be built in. A GVariant string is copied as plain text at any size.
  void answer(const std::string& call_key, const std::string& command, const CallResult& result) {
    if (!web_view_) return report_undelivered_answer(command, "the window is closed");
    std::string envelope = reply_envelope(result);
    if (!is_valid_utf8(envelope)) envelope = lossy_utf8(envelope);  // a GVariant string must be UTF-8
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "token", g_variant_new_string(page_calls_.token().c_str()));
    g_variant_builder_add(&arguments, "{sv}", "call", g_variant_new_string(call_key.c_str()));
    g_variant_builder_add(&arguments, "{sv}", "reply", g_variant_new_string(envelope.c_str()));
    call_page_function(web_view_, kSettleFunctionBody, arguments, &GtkHost::on_answer_delivered,
                       new std::string(command));
  }

  static void on_answer_delivered(GObject* view, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<std::string> command(static_cast<std::string*>(data));
    GError* error = nullptr;
    JSCValue* settled = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (error) {
      report_undelivered_answer(*command, error->message);
      g_error_free(error);
      return;
    }
    const bool taken = jsc_value_is_boolean(settled) && jsc_value_to_boolean(settled);
    g_object_unref(settled);
    if (!taken) report_undelivered_answer(*command, "the page that made the call is gone");
  }

  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    // The bootstrap posts each call as its JSON text; anything else is no call of ours.
    JSCValue* posted = webkit_javascript_result_get_js_value(message);
    char* json = jsc_value_is_string(posted) ? jsc_value_to_string(posted) : nullptr;
    const std::string text = json ? json : "";
    g_free(json);
    const char* uri = self->web_view_ ? webkit_web_view_get_uri(self->web_view_) : nullptr;
    self->page_calls_.route(text, uri ? std::optional<std::string_view>(uri) : std::nullopt,
                            self->handlers_.on_command);
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    const AssetResponse response = self->assets_.serve(uri_path(webkit_uri_scheme_request_get_uri(request)));
    GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
    webkit_uri_scheme_response_set_status(reply, response.status, nullptr);
    webkit_uri_scheme_response_set_content_type(reply, response.mime_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers)
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string target = uri ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_origin_uri(self->page_origin_, target))
      return FALSE;
    // Leaving the app's origin, in place or in a new window, is refused; a link the user clicked
    // opens in the desktop's browser instead.
    webkit_policy_decision_ignore(decision);
    const bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    if (clicked && shell_open_allowed(target)) (void)self->open_uri(target);
    return TRUE;
  }

  // The page sees a drop only as DOM files without paths; the paths reach it as an event. WebKit's
  // own handling of the drop goes on as usual.
  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                                    gpointer self) {
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris) return;
    Json paths = Json::array();
    for (gchar** uri = uris; *uri; ++uri) {
      if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
        paths.push_back(lossy_utf8(path));
        g_free(path);
      }
    }
    g_strfreev(uris);
    if (!paths.empty()) (void)static_cast<GtkHost*>(self)->emit(kFileDropEvent, Json{{"paths", paths}});
  }

  static GtkWidget* on_create_web_view(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkHost*>(data)->hub_->page_loaded();
  }

  static void on_web_view_close(WebKitWebView*, gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    if (self->window_) gtk_window_close(GTK_WINDOW(self->window_));
  }

  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    return self->handlers_.on_close_requested && self->handlers_.on_close_requested();
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    self->window_ = nullptr;
    self->content_ = nullptr;
    self->web_view_ = nullptr;
    self->hub_->page_gone();
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  static gboolean on_ready_idle(gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    if (self->handlers_.on_ready) self->handlers_.on_ready();
    return G_SOURCE_REMOVE;
  }

  static gboolean on_tasks_idle(gpointer data) {
    auto* self = static_cast<GtkHost*>(data);
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(self->tasks_mutex_);
      tasks.swap(self->tasks_);
      self->wake_pending_ = false;
    }
    for (auto& task : tasks) task();
    return G_SOURCE_REMOVE;
  }

  AppContext context_;
  GtkHostOptions options_;
  AssetServer assets_;
  const AutomationSeams seams_;
  const std::unique_ptr<Notifier> notifier_;
  const std::thread::id main_thread_;
  std::shared_ptr<ChannelHub> hub_;
  // Where the trusted page comes from: the embedded files, or the development server.
  std::string page_origin_ = kDevelopmentBuild ? origin_of_url(context_.dev_url) : std::string(kAppOrigin);
  Handlers handlers_;
  int exit_code_ = 0;
  bool restart_requested_ = false;

  GtkWidget* window_ = nullptr;
  GtkWidget* content_ = nullptr;  // the window's stack: the page or the notice that it keeps failing
  GtkWidget* failure_title_ = nullptr;
  GtkWidget* failure_text_ = nullptr;
  GtkWidget* failure_button_ = nullptr;
  WindowSize window_size_;
  WebKitWebView* web_view_ = nullptr;
  const std::shared_ptr<PendingPageRuns> pending_runs_ = std::make_shared<PendingPageRuns>();
  PageRestarts restarts_;
  const AutomationTarget automation_target_{.package = context_.package, .web_view = web_view_};
  // After what its automation hook-up reads, so the context goes first.
  GObjectRef<WebKitWebContext> web_context_;

  std::mutex tasks_mutex_;
  std::deque<std::function<void()>> tasks_;
  bool wake_pending_ = false;
  bool loop_ended_ = false;
  // Last, so that its worker is joined before anything the calls' jobs use (the context, the
  // notifier, the task queue) goes.
  PageCalls page_calls_{
      PageCallServices{
          .host = *this,
          .context = context_,
          .notifier = *notifier_,
          .automation = options_.automation ? std::optional<PageCallAutomation>(PageCallAutomation{
                                                  .channels = *hub_,
                                                  .own_update_server = seams_.update_endpoint.has_value(),
                                              })
                                            : std::nullopt,
      },
      page_origin_,
      [this](const std::string& call_key, const std::string& command, const CallResult& result) {
        answer(call_key, command, result);
      },
  };
};

}  // namespace

std::expected<HostPtr, std::string> make_gtk_host(AppContext context, GtkHostOptions options) {
  if (sodium_init() < 0) return std::unexpected("the random number source failed to start");
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open a display (is DISPLAY set?)");
  return std::make_shared<GtkHost>(std::move(context), std::move(options));
}

}  // namespace marplune::desktop
