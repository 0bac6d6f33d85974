/*
 * Hosts the app's WebKitGTK windows, each kept by label in `windows_`, and carries calls between
 * their pages and the app. One web context, made in the constructor, serves the asset table on the
 * app's scheme and admits navigation only to the app's origin. create builds a view and a GTK
 * window per label, injects the bridge scripts and wires signals that each hold a weak pointer to
 * their Window. A page call goes through on_script_message to `events.call` with a Reply backed by
 * a PendingReply, answered on the main thread; deliver_channel sends messages the other way.
 */
#include "platform/linux/webview_host.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <iostream>

#include "bridge/page_script.hpp"
#include "platform/linux/native_frame.hpp"
#include "platform/linux/page_downloads.hpp"

namespace quorvil::linux_shell {

namespace {

// The scheme that serve_asset answers. kAppOrigin is the page origin whenever no development URL
// is set.
constexpr const char* kScheme = "quorvil";
constexpr const char* kAppOrigin = "quorvil://localhost";
constexpr const char* kMessageHandler = "quorvil";

bool has_origin(const char* uri, const std::string& origin) {
  if (!uri) return false;
  std::string_view text(uri);
  if (!text.starts_with(origin)) return false;
  auto rest = text.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace

// Shared by the host, its windows and the replies in flight.
struct WebviewHost::Context {
  WebviewHostEvents events;
  // References, not copies: the MainThread and the asset table must outlive the host.
  MainThread& main_thread;
  const bridge::AssetTable& assets;
  WebviewHostOptions options;
  WebKitWebContext* web_context = nullptr;
  GdkPixbuf* icon = nullptr;
  // The same value as the host's `origin_`, kept here for callbacks that only see the Context.
  std::string origin;
  // The view that an automation session gets.
  WebKitWebView* automation_view = nullptr;
};

struct WebviewHost::Window {
  Context* context = nullptr;
  std::string label;
  std::string page_url;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  // Set on the first load_page, so a window shown again keeps its page instead of reloading it.
  bool page_requested = false;
  CloseHandler on_close;

  void load_page() {
    if (page_requested) return;
    page_requested = true;
    webkit_web_view_load_uri(view, page_url.c_str());
  }
};

namespace {

using Window = WebviewHost::Window;
using Context = WebviewHost::Context;

// Answers one page call once, on the main thread, whichever thread answers.
// A call nobody answered is rejected when its last handle goes, so no promise
// in the page waits forever.
class PendingReply {
 public:
  // Takes its own references to the reply and the JS context. The destructor gives them back on
  // the main thread.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* js, MainThread& main_thread)
      : reply_(webkit_script_message_reply_ref(reply)),
        js_(JSC_CONTEXT(g_object_ref(js))),
        main_thread_(main_thread) {}

  // Runs wherever the last handle to this reply is dropped, which may be off the main thread. That
  // is why even the unrefs are posted.
  ~PendingReply() {
    if (!answered_) {
      finish(bridge::Outcome{false, Json("the call was dropped without an answer")});
    }
    auto* reply = reply_;
    auto* js = js_;
    main_thread_.post([reply, js] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  }

  // Builds the JSON text the page script receives, for example {"ok":true,"value":3} or
  // {"ok":false,"error":"..."}. Invalid UTF-8 in strings is replaced instead of thrown on, and
  // non-ASCII text is kept as it is.
  void finish(bridge::Outcome outcome) {
    answered_ = true;
    Json envelope = Json::object();
    envelope["ok"] = outcome.ok;
    envelope[outcome.ok ? "value" : "error"] = std::move(outcome.value);
    std::string text = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Fresh references for the posted task keep the answer deliverable, whenever the destructor's
    // own release runs.
    auto* reply = webkit_script_message_reply_ref(reply_);
    auto* js = JSC_CONTEXT(g_object_ref(js_));
    main_thread_.post([reply, js, text = std::move(text)] {
      JSCValue* value = jsc_value_new_string(js, text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
  MainThread& main_thread_;
  bool answered_ = false;
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  // `data` is the heap weak pointer given at connect. A window already erased from the host has no
  // one to answer, so the message is left unhandled.
  auto window = static_cast<std::weak_ptr<Window>*>(data)->lock();
  if (!window) return FALSE;
  Context& context = *window->context;

  // Only the app's own page may call; another origin never gets the bridge,
  // but check the sender anyway.
  if (!has_origin(webkit_web_view_get_uri(window->view), context.origin)) {
    webkit_script_message_reply_return_error_message(reply, "calls are accepted only from the app's own pages");
    return TRUE;
  }

  // From here on every return settles the call through `answer`, either by handing it on or by
  // rejecting it.
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message), context.main_thread);
  bridge::Reply answer([pending](bridge::Outcome outcome) { pending->finish(std::move(outcome)); });

  std::optional<Json> call;
  // A message that is not a string, or whose text fails to parse within the default JsonLimits,
  // leaves `call` empty and is rejected as malformed.
  if (jsc_value_is_string(message)) {
    char* text = jsc_value_to_string(message);
    call = parse_json_bounded(text, JsonLimits{});
    g_free(text);
  }
  auto cmd = call && call->is_object() ? call->find("cmd") : Json::iterator();
  if (!call || !call->is_object() || cmd == call->end() || !cmd->is_string()) {
    answer.reject("malformed call: expected {\"cmd\": string, \"args\": object}");
    return TRUE;
  }
  std::string command = cmd->get<std::string>();
  // For example, {"cmd":"ping"} and {"cmd":"ping","args":null} both run with empty args, while
  // {"cmd":"ping","args":[1]} is rejected.
  Json args = Json::object();
  auto given = call->find("args");
  if (given != call->end() && given->is_object()) {
    args = std::move(*given);
  } else if (given != call->end() && !given->is_null()) {
    answer.reject("invalid arguments for command " + command + ": expected an object");
    return TRUE;
  }
  if (!context.events.call) {
    answer.reject("command " + command + " not found");
    return TRUE;
  }
  // The handler now owns `answer` and may settle it later from any thread. The message counts as
  // handled either way.
  context.events.call(window->label, command, std::move(args), std::move(answer));
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* context = static_cast<Context*>(data);
  // Responses keep WebKit's default handling; only navigation and new-window decisions are made
  // here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Own-origin pages and about:blank load. New-window requests, whatever their URI, fall to the
  // last branch and are refused.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (has_origin(uri, context->origin) || g_strcmp0(uri, "about:blank") == 0)) {
    webkit_policy_decision_use(decision);
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_blob(uri, context->origin)) {
    // A file the page made, handed to a download (the activity export).
    webkit_policy_decision_download(decision);
  } else {
    std::cout << "navigation to " << (uri ? uri : "(none)") << " refused" << std::endl;
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto window = static_cast<std::weak_ptr<Window>*>(data)->lock();
  // Only the commit of a load counts: that is when the old document is replaced.
  if (!window || event != WEBKIT_LOAD_COMMITTED) return;
  // A new page: the old page's channels and listeners are gone with it.
  if (window->context->events.page_gone) window->context->events.page_gone(window->label);
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto window = static_cast<std::weak_ptr<Window>*>(data)->lock();
  // TRUE keeps the window open. FALSE leaves GTK's default handling, including when no close
  // handler is set.
  if (!window || !window->on_close) return FALSE;
  return window->on_close(window->label) == CloseDecision::prevent ? TRUE : FALSE;
}

gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
  // The dead page's listeners go now, not when the reload commits: until
  // then its reminders and its notifications' answers go another way.
  auto window = static_cast<std::weak_ptr<Window>*>(data)->lock();
  if (window && window->context->events.page_gone) window->context->events.page_gone(window->label);
  // Reload a page whose web process died so its reminders keep working.
  webkit_web_view_reload(view);
  // FALSE lets any other handler of the signal run as well.
  return FALSE;
}

// The theme's background colour of the page, as the CSS colour it is set to.
constexpr const char* kBackgroundScript = R"JS((function () {
  var root = document.documentElement;
  var value = getComputedStyle(root).getPropertyValue('--color-background').trim();
  return value || (document.body ? getComputedStyle(document.body).backgroundColor : '');
})())JS";

void on_background_read(GObject* view, GAsyncResult* result, gpointer data) {
  auto* weak = static_cast<std::weak_ptr<Window>*>(data);
  auto window = weak->lock();
  // The weak pointer was allocated for this one read, and it is freed before any early return.
  delete weak;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (!value) return;
  GdkRGBA rgba;
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  // Only an opaque colour is reported, so a transparent or half-transparent background never
  // becomes the next window's starting colour.
  bool parsed = text && gdk_rgba_parse(&rgba, text) && rgba.alpha > 0.99;
  g_free(text);
  g_object_unref(value);
  if (!parsed || !window || !window->context->events.background_seen) return;
  window->context->events.background_seen(window->label, hex_colour(rgba));
}

void on_visibility(GtkWidget* widget, gpointer data) {
  auto window = static_cast<std::weak_ptr<Window>*>(data)->lock();
  if (!window) return;
  bool visible = gtk_widget_get_visible(widget);
  auto& events = window->context->events;
  if (events.visibility_changed) events.visibility_changed(window->label, visible);
  // The next window starts in the colour this page was in.
  if (!visible && window->view && window->page_requested && events.background_seen) {
    // The read is asynchronous and carries its own heap weak pointer, which on_background_read
    // frees. A window whose page was never requested has nothing to read.
    webkit_web_view_evaluate_javascript(window->view, kBackgroundScript, -1, nullptr, nullptr, nullptr,
                                        on_background_read, new std::weak_ptr<Window>(window));
  }
}

void paint_background(GtkWidget* gtk_window, WebKitWebView* view, const std::string& color) {
  // The webview takes the colour only when paint_window_background succeeded, and then it takes
  // the same colour as the window.
  if (!paint_window_background(gtk_window, color)) return;
  GdkRGBA rgba;
  gdk_rgba_parse(&rgba, color.c_str());
  webkit_web_view_set_background_color(view, &rgba);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* context = static_cast<Context*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Only the app origin's host is served; any other host on this scheme gets a not-found error.
  if (!has_origin(uri, kAppOrigin)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request without a path is looked up as the root path.
  auto asset = context->assets.find(path ? path : "/");
  if (!asset) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the interface files are missing");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The bytes go to a heap string that the GBytes owns and deletes when it is freed, so the stream
  // reads them without another copy.
  auto* bytes_holder = new std::string(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(bytes_holder->data(), bytes_holder->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, bytes_holder);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The local references are dropped once the request has been finished with the response.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

#ifdef QUORVIL_AUTOMATION
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* context = static_cast<Context*>(data);
  // Gives the session the view of the window labelled for automation. This is null when that
  // window was never created or has been closed.
  return context->automation_view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* context = static_cast<Context*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, context->options.application_name.c_str());
  webkit_application_info_set_version(info, 2, 1, 10);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), context);
}
#endif

}  // namespace

WebviewHost::WebviewHost(WebviewHostEvents events, MainThread& main_thread, const bridge::AssetTable& assets,
                         WebviewHostOptions options)
    : context_(new Context{std::move(events), main_thread, assets, std::move(options), nullptr, nullptr, {}, nullptr}) {
  Context& c = *context_;
  if (c.options.development_url.empty()) {
    origin_ = kAppOrigin;
  } else {
    // "http://localhost:1420/" → "http://localhost:1420"
    origin_ = c.options.development_url;
    auto scheme_end = origin_.find("://");
    auto path = scheme_end == std::string::npos ? std::string::npos : origin_.find('/', scheme_end + 3);
    if (path != std::string::npos) origin_.resize(path);
  }
  c.origin = origin_;

  // Site data and cache live in a "webview" directory under each of the given directories.
  auto data_dir = (c.options.data_dir / "webview").string();
  auto cache_dir = (c.options.cache_dir / "webview").string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  c.web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  webkit_web_context_set_cache_model(c.web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  // The handler gets the Context itself, which lives as long as the host and so as long as this
  // web context.
  webkit_web_context_register_uri_scheme(c.web_context, kScheme, serve_asset, &c, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(c.web_context);
  // The app's pages are served from this scheme, so the security manager is told to treat it as
  // secure and CORS-enabled.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

#ifdef QUORVIL_AUTOMATION
  if (c.options.automation) {
    webkit_web_context_set_automation_allowed(c.web_context, TRUE);
    g_signal_connect(c.web_context, "automation-started", G_CALLBACK(on_automation_started), &c);
  }
#endif
  handle_page_downloads(c.web_context, c.options.unattended_downloads);
  c.icon = icon_pixbuf(c.options.icon);
}

WebviewHost::~WebviewHost() {
  // Windows go first, so every view is destroyed while its web context still exists.
  close_all();
  if (context_->icon) g_object_unref(context_->icon);
  g_object_unref(context_->web_context);
}

bool WebviewHost::exists(const std::string& label) const { return windows_.contains(label); }

bool WebviewHost::create(const WindowSpec& spec) {
  // A label already in use is refused, and the existing window is left as it is.
  if (windows_.contains(spec.label)) return false;
  Context& c = *context_;
  auto window = std::make_shared<Window>();
  window->context = &c;
  window->label = spec.label;
  window->page_url = c.options.development_url.empty() ? origin_ + "/" + spec.page : c.options.development_url;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The scripts go into the app's own pages only.
  std::string pattern = origin_ + "/*";
  // A null-terminated list of allowed URL patterns: every path under the app's origin.
  const char* allow[] = {pattern.c_str(), nullptr};
  // The bridge script comes first, then the configured page scripts. All are injected at document
  // start, in the top frame only.
  std::vector<std::string> scripts{std::string(bridge::page_bridge_script())};
  scripts.insert(scripts.end(), c.options.page_scripts.begin(), c.options.page_scripts.end());
  for (const auto& source : scripts) {
    WebKitUserScript* user_script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr);

  // Only the window whose label matches automation_label is marked as controlled by automation and
  // handed to sessions.
  bool automated = c.options.automation && spec.label == c.options.automation_label;
  window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", c.web_context,
                                              "user-content-manager", content, "is-controlled-by-automation",
                                              automated ? TRUE : FALSE, nullptr));
  // The view keeps its own reference to the content manager.
  g_object_unref(content);
  if (automated) c.automation_view = window->view;

  WebKitSettings* settings = webkit_web_view_get_settings(window->view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  // Each connection gets its own heap weak pointer, freed by the destroy notify when the handler
  // is disconnected. Because the pointer is weak, a signal arriving after the Window is gone finds
  // nothing.
  auto connect = [&](gpointer instance, const char* signal, GCallback callback) {
    g_signal_connect_data(instance, signal, callback, new std::weak_ptr<Window>(window),
                          [](gpointer p, GClosure*) { delete static_cast<std::weak_ptr<Window>*>(p); },
                          GConnectFlags(0));
  };
  std::string message_signal = std::string("script-message-with-reply-received::") + kMessageHandler;
  connect(content, message_signal.c_str(), G_CALLBACK(on_script_message));
  connect(window->view, "load-changed", G_CALLBACK(on_load_changed));
  // decide-policy needs only the Context, which the destructor keeps until all views are
  // destroyed.
  g_signal_connect(window->view, "decide-policy", G_CALLBACK(on_decide_policy), &c);
  connect(window->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated));

  GtkWidget* gtk_window = new_app_window(spec, c.icon);
  window->window = gtk_window;
  // The webview's size request is the smallest inner size the window allows.
  gtk_widget_set_size_request(GTK_WIDGET(window->view), spec.min_width > 0 ? spec.min_width : -1,
                              spec.min_height > 0 ? spec.min_height : -1);
  gtk_container_add(GTK_CONTAINER(gtk_window), GTK_WIDGET(window->view));
  gtk_widget_show(GTK_WIDGET(window->view));
  connect(gtk_window, "delete-event", G_CALLBACK(on_delete_event));
  connect(gtk_window, "show", G_CALLBACK(on_visibility));
  connect(gtk_window, "hide", G_CALLBACK(on_visibility));
  paint_background(gtk_window, window->view, initial_background_);

  // The window is stored before show, because show looks it up by label.
  windows_.emplace(spec.label, window);
  // A lazy page is loaded by the first show instead.
  if (!spec.lazy_page) window->load_page();
  if (spec.visible) show(spec.label);
  return true;
}

void WebviewHost::on_close_requested(const std::string& label, CloseHandler handler) {
  if (auto it = windows_.find(label); it != windows_.end()) it->second->on_close = std::move(handler);
}

bool WebviewHost::show(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return false;
  // The first show of a lazy window starts its page load.
  it->second->load_page();
  gtk_widget_show(it->second->window);
  return true;
}

bool WebviewHost::hide(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return false;
  gtk_widget_hide(it->second->window);
  return true;
}

bool WebviewHost::set_focus(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return false;
  gtk_window_present(GTK_WINDOW(it->second->window));
  // Focus goes to the view so keyboard input reaches the page.
  gtk_widget_grab_focus(GTK_WIDGET(it->second->view));
  return true;
}

bool WebviewHost::request_close(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return false;
  // This copy keeps the Window alive after it leaves `windows_` below.
  auto window = it->second;
  // A prevented close still returns true, because the label existed and the request was handled.
  if (window->on_close && window->on_close(label) == CloseDecision::prevent) return true;
  windows_.erase(label);
  if (context_->events.page_gone) context_->events.page_gone(label);
  if (context_->automation_view == window->view) context_->automation_view = nullptr;
  // With the view nulled first, a hide signal emitted while the window is destroyed starts no
  // background read on it.
  window->view = nullptr;
  gtk_widget_destroy(window->window);
  return true;
}

bool WebviewHost::toggle_maximize(const std::string& label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return false;
  GtkWindow* w = GTK_WINDOW(it->second->window);
  if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
  else gtk_window_maximize(w);
  return true;
}

std::optional<WindowState> WebviewHost::state(const std::string& label) const {
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  const Window& window = *it->second;
  GtkWindow* w = GTK_WINDOW(window.window);
  WindowState s;
  s.label = label;
  s.title = gtk_window_get_title(w) ? gtk_window_get_title(w) : "";
  gtk_window_get_position(w, &s.x, &s.y);
  gtk_window_get_size(w, &s.inner_width, &s.inner_height);
  // Outer size equals inner size unless the window is realized and visible; in that case the frame
  // extents give it.
  s.outer_width = s.inner_width;
  s.outer_height = s.inner_height;
  if (GdkWindow* gdk = gtk_widget_get_window(window.window); gdk && gtk_widget_get_visible(window.window)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    s.outer_width = frame.width;
    s.outer_height = frame.height;
    auto state = gdk_window_get_state(gdk);
    s.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    s.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  }
  s.scale_factor = gtk_widget_get_scale_factor(window.window);
  s.visible = gtk_widget_get_visible(window.window);
  s.focused = gtk_window_is_active(w);
  s.maximized = gtk_window_is_maximized(w);
  s.decorated = gtk_window_get_decorated(w);
  s.resizable = gtk_window_get_resizable(w);
  return s;
}

std::vector<std::string> WebviewHost::labels() const {
  std::vector<std::string> out;
  for (const auto& [label, window] : windows_) out.push_back(label);
  return out;
}

void WebviewHost::deliver_channel(const std::string& label, std::uint64_t channel, const Json& message) {
  auto it = windows_.find(label);
  // Messages for an unknown label, or for a window whose view is gone, are dropped silently.
  if (it == windows_.end() || !it->second->view) return;
  // The message is dumped as ASCII-only JSON, with every other character escaped, before being
  // embedded in the script text.
  std::string script = bridge::channel_delivery_script(
      channel, message.dump(-1, ' ', true, Json::error_handler_t::replace));
  webkit_web_view_evaluate_javascript(it->second->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void WebviewHost::close_all() {
  // The map is moved out and emptied before any window is destroyed, so callbacks fired by the
  // destruction see no windows. The local map keeps each Window alive until the loop ends.
  auto windows = std::move(windows_);
  windows_.clear();
  context_->automation_view = nullptr;
  for (auto& [label, window] : windows) {
    // Unlike request_close, this reports no page_gone and consults no close handler.
    window->view = nullptr;
    gtk_widget_destroy(window->window);
  }
}

}  // namespace quorvil::linux_shell
