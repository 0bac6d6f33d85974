/*
 * Serves the pages' notification plugin and the back end's Notifier over the freedesktop
 * Notifications interface on the session bus. handle() checks arguments on the calling thread and
 * posts the work through on_main, which drops it if the service is gone. Every D-Bus call goes
 * through call_server, which waits on connect() for the one shared session bus. Once attached, the
 * service follows the server's name owner and its ActionInvoked and NotificationClosed signals.
 * Each action is routed through shown_, a bounded map from notification id to its owner or action
 * type, to a back-end callback, to the pages' listeners, or to the unheard-reminder handler.
 * slots_ tracks the on-screen reminder of each kind so that the next one replaces it.
 */
#include "platform/linux/services/notification_service.hpp"

#include <gio/gio.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/arguments.hpp"
#include "services/notification_slots.hpp"

namespace quorvil::services {

namespace {

// Well-known bus name, object path and interface of the notification server; the path and
// interface also filter the signal subscriptions.
constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// How long a notification server may take to answer before it counts as absent.
constexpr int kCallTimeoutMs = 2000;
// Notifications kept for their actions; older ones are forgotten when a
// server never reports them closed.
constexpr std::size_t kMaxRemembered = 256;

using Action = Notifier::Action;

// Parses {types: [{id, actions: [{id, title}]}]} into (type id, actions) pairs in input order. Any
// malformed entry throws ArgumentError, so nothing is registered from bad input. A duplicate type
// id yields two pairs, and the later one wins when register_action_types stores them in the map.
std::vector<std::pair<std::string, std::vector<Action>>> read_action_types(const Json& args) {
  const Json& types = required_argument(args, "types");
  if (!types.is_array()) throw ArgumentError("invalid argument types: expected a list of action types");
  std::vector<std::pair<std::string, std::vector<Action>>> result;
  for (const auto& type : types) {
    if (!type.is_object()) throw ArgumentError("invalid argument types: each action type must be an object");
    std::string id = required_string(type, "id");
    const Json& actions = required_argument(type, "actions");
    if (!actions.is_array()) throw ArgumentError("action type " + id + ": actions must be a list");
    std::vector<Action> list;
    for (const auto& action : actions) {
      if (!action.is_object()) throw ArgumentError("action type " + id + ": each action must be an object");
      list.push_back(Action{required_string(action, "id"), required_string(action, "title")});
    }
    result.emplace_back(std::move(id), std::move(list));
  }
  return result;
}

// Strips the remote-error prefix from the message in place. The caller still owns the error and
// clears it afterwards. A null error yields a generic text.
std::string error_text(GError* error) {
  if (!error) return "unknown error";
  g_dbus_error_strip_remote_error(error);
  return error->message;
}

}  // namespace

// Must live in a shared_ptr, because it uses shared_from_this and weak_from_this;
// make_notification_service creates it with make_shared.
class NotificationService final : public Notifier, public std::enable_shared_from_this<NotificationService> {
 public:
  NotificationService(MainThread& main_thread, std::string app_name, std::string app_icon)
      : main_thread_(main_thread), app_name_(std::move(app_name)), app_icon_(std::move(app_icon)) {}

  // Unsubscribes the signals and stops the name watch, whose callbacks carry a raw this, before
  // the object goes away.
  ~NotificationService() override {
    if (bus_) {
      for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_, id);
      g_object_unref(bus_);
    }
    if (watch_) g_bus_unwatch_name(watch_);
  }

  NotificationService(const NotificationService&) = delete;
  NotificationService& operator=(const NotificationService&) = delete;

  // Any thread: checks the arguments at once, then does the work on the main thread.
  void handle(bridge::Invocation call) {
    const std::string op = call.operation();
    // All three permission operations probe the server the same way. is_permission_granted
    // resolves to a boolean, the other two to "granted" or "denied"; no prompt is ever shown.
    if (op == "permission_state" || op == "is_permission_granted" || op == "request_permission") {
      return on_main([op, reply = call.reply](NotificationService& self) {
        self.probe_server([op, reply](bool present) {
          if (op == "is_permission_granted") return reply.resolve(present);
          reply.resolve(present ? "granted" : "denied");
        });
      });
    }
    if (op == "notify") {
      // Options are read here, so bad ones throw on the caller's thread before anything is posted.
      // An absent actionTypeId becomes empty, which means no actions.
      const Json& options = required_argument(call.args, "options");
      if (!options.is_object()) throw ArgumentError("invalid argument options: expected an object");
      std::string title = required_string(options, "title");
      std::string body = optional_string(options, "body").value_or("");
      std::string type = optional_string(options, "actionTypeId").value_or("");
      auto silent = options.find("silent");
      // silent counts only when it is present and is the boolean true; any other value means not
      // silent.
      bool quiet = silent != options.end() && silent->is_boolean() && silent->get<bool>();
      std::optional<std::string> sound = optional_string(options, "sound");
      return on_main([=, reply = call.reply](NotificationService& self) {
        self.notify(title, body, type, quiet, sound, reply);
      });
    }
    if (op == "register_action_types") {
      // Parsed before posting, so a malformed list is rejected without touching the registered
      // types.
      auto types = read_action_types(call.args);
      return on_main([types = std::move(types), reply = call.reply](NotificationService& self) mutable {
        self.register_action_types(std::move(types), reply);
      });
    }
    if (op == "register_listener") {
      std::string event = required_string(call.args, "event");
      // Only actionPerformed is known, and the handler must be passed as a channel argument.
      if (event != "actionPerformed") throw ArgumentError("unknown notification event: " + event);
      auto channel = call.channel_arg("handler");
      if (!channel) throw ArgumentError("invalid argument handler: expected a channel");
      Listener listener{call.window_label, *channel};
      return on_main([listener, reply = call.reply](NotificationService& self) {
        // Pruning first keeps listeners_ from growing with pages that have closed. The empty
        // connect callback only makes sure that the bus and the signal subscriptions exist.
        self.forget_gone_listeners();
        self.listeners_.push_back(listener);
        self.connect([](GDBusConnection*, const std::string&) {});  // start receiving actions
        reply.resolve(nullptr);
      });
    }
    if (op == "remove_listener") {
      auto id = call.args.find("channelId");
      // Removes every listener of this window that has the given channel id; an id that matches
      // nothing still resolves.
      if (id == call.args.end() || !id->is_number_integer()) throw ArgumentError("invalid argument channelId");
      auto channel_id = id->get<std::uint64_t>();
      return on_main([label = call.window_label, channel_id, reply = call.reply](NotificationService& self) {
        std::erase_if(self.listeners_, [&](const Listener& listener) {
          return listener.window_label == label && listener.channel.id() == channel_id;
        });
        reply.resolve(nullptr);
      });
    }
    // Any other operation is rejected as not supported.
    call.reply.reject(not_supported(call));
  }

 private:
  // A page's actionPerformed handler; removal matches it by window label and channel id.
  struct Listener {
    std::string window_label;
    bridge::Channel channel;
  };
  // A notification with actions: the back end's own (owner set) or a page's (action type).
  struct Shown {
    std::string type;
    // Set only for the back end's own notifications, whose type is then empty.
    OnAction owner;
    bool resident = false;  // closed by us once answered
  };
  using Connected = std::function<void(GDBusConnection* bus, const std::string& error)>;

  // Listeners whose page has gone hear nothing more.
  void forget_gone_listeners() {
    std::erase_if(listeners_, [](const Listener& listener) { return !listener.channel.live(); });
  }

  // The task holds only a weak pointer, so a service destroyed before the task runs simply skips
  // it; posting does not keep the service alive.
  void on_main(std::function<void(NotificationService&)> work) {
    std::weak_ptr<NotificationService> weak = weak_from_this();
    main_thread_.post([weak, work = std::move(work)] {
      if (auto self = weak.lock()) work(*self);
    });
  }

  // Gets the session bus once; `done` gets it, or null and the reason.
  void connect(Connected done) {
    // Once attached, the callback runs at once with the bus. Otherwise it queues in waiting_, and
    // only the first queued caller starts g_bus_get; later callers wait for that answer.
    if (bus_) return done(bus_, "");
    waiting_.push_back(std::move(done));
    if (waiting_.size() > 1) return;
    // The weak pointer crosses the C callback as heap data, and the unique_ptr at the callback's
    // start frees it whether or not the service still exists.
    auto* weak = new std::weak_ptr<NotificationService>(weak_from_this());
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, [](GObject*, GAsyncResult* result, gpointer data) {
      std::unique_ptr<std::weak_ptr<NotificationService>> weak(static_cast<std::weak_ptr<NotificationService>*>(data));
      GError* error = nullptr;
      GDBusConnection* bus = g_bus_get_finish(result, &error);
      auto self = weak->lock();
      // If the service is gone, the new bus reference is dropped and no waiting callback runs.
      if (!self) {
        if (bus) g_object_unref(bus);
        g_clear_error(&error);
        return;
      }
      std::string reason = bus ? "" : "no session bus: " + error_text(error);
      g_clear_error(&error);
      if (bus) self->attach(bus);
      // waiting_ is moved out before the callbacks run, so a callback that calls connect again
      // finds either bus_ set or an empty queue. On failure each waiter gets null and the reason.
      auto waiting = std::move(self->waiting_);
      for (auto& callback : waiting) callback(self->bus_, reason);
    }, weak);
  }

  // Starts following the server's name and its two signals.
  void attach(GDBusConnection* bus) {
    // Keeps the reference returned by g_bus_get_finish; the destructor drops it.
    bus_ = bus;
    // The appeared callback records the owner's unique name, which on_signal compares with each
    // sender. The vanished callback clears that name and every remembered notification.
    watch_ = g_bus_watch_name_on_connection(
        bus_, kBusName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
          static_cast<NotificationService*>(data)->server_owner_ = owner;
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
          auto* self = static_cast<NotificationService*>(data);
          self->server_owner_.clear();
          self->shown_.clear();  // a new server will not know our notifications
          self->order_.clear();
          self->slots_.clear();
        },
        this, nullptr);
    // Subscribes for any sender and checks the owner in on_signal, since the owner's unique name
    // can change while the subscription stays.
    for (const char* member : {"ActionInvoked", "NotificationClosed"}) {
      subscriptions_.push_back(g_dbus_connection_signal_subscribe(
          bus_, nullptr, kInterface, member, kObjectPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
          [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* signal,
             GVariant* parameters, gpointer data) {
            static_cast<NotificationService*>(data)->on_signal(sender ? sender : "", signal, parameters);
          },
          this, nullptr));
    }
  }

  void on_signal(const std::string& sender, const std::string& signal, GVariant* parameters) {
    if (server_owner_.empty() || sender != server_owner_) return;  // only the server we talk to
    // Parameters are type-checked before g_variant_get, so a signal of another shape is ignored.
    // "&s" borrows the action string from parameters for the rest of this call.
    if (signal == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      guint32 id = 0;
      const gchar* action = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &action);
      auto found = shown_.find(id);
      // Actions on notifications not in shown_ are dropped: other apps', ones aged out, and ones
      // shown without actions.
      if (found == shown_.end()) return;
      Shown shown = found->second;  // the callback may show another notification
      // Answered: the next reminder of its kind stands alone. A resident one
      // stays until we close it.
      slots_.forget(id);
      // Closing makes the server send NotificationClosed, which then erases the id from shown_.
      if (shown.resident) close_notification(id);
      // The back end's own notifications never reach page listeners.
      if (shown.owner) return shown.owner(action);
      forget_gone_listeners();
      if (listeners_.empty()) {
        // The page that showed it has gone; the back end answers its reminder.
        std::string kind = reminder_kind_of_action_type(shown.type);
        if (!kind.empty() && unheard_reminder_action_) unheard_reminder_action_(kind, action);
        return;
      }
      // Every live listener of every window gets the same message, whichever page showed the
      // notification.
      Json message = {{"actionTypeId", shown.type}, {"action", action}};
      for (const auto& listener : listeners_) listener.channel.send(message);
    } else if (signal == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 id = 0;
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      // A closed notification is forgotten in all three places, whatever the close reason.
      shown_.erase(id);
      std::erase(order_, id);
      slots_.forget(id);
    }
  }

  // One method call on the notification server; `done` gets the reply or null and the error.
  void call_server(const char* method, GVariant* parameters, const GVariantType* reply_type,
                   std::function<void(GVariant* reply, const std::string& error)> done) {
    // Sinks a floating parameters value so that it survives until the bus is ready; each branch
    // below drops this reference exactly once.
    if (parameters) g_variant_ref_sink(parameters);
    // The pending call keeps the service alive until it is answered.
    connect([self = shared_from_this(), method, parameters, reply_type, done = std::move(done)](GDBusConnection* bus,
                                                                          const std::string& error) {
      // Without a bus, done gets null and connect's reason, and the server is never called.
      if (!bus) {
        if (parameters) g_variant_unref(parameters);
        return done(nullptr, error);
      }
      using Done = std::function<void(GVariant*, const std::string&)>;
      // A copy of done goes on the heap for the asynchronous reply; the unique_ptr in the callback
      // frees it.
      auto* pending = new Done(done);
      // reply_type makes GIO treat a reply of another shape as an error, and kCallTimeoutMs turns
      // a silent server into a failure.
      g_dbus_connection_call(
          bus, kBusName, kObjectPath, kInterface, method, parameters, reply_type, G_DBUS_CALL_FLAGS_NONE,
          kCallTimeoutMs, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Done> done(static_cast<Done*>(data));
            GError* failure = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure);
            std::string text = reply ? "" : error_text(failure);
            g_clear_error(&failure);
            (*done)(reply, text);
            // The reply lives only while done runs, so callbacks must copy whatever they keep.
            if (reply) g_variant_unref(reply);
          },
          pending);
      // The pending call holds its own reference to parameters, so ours can be dropped right after
      // starting it.
      if (parameters) g_variant_unref(parameters);
    });
  }

  // The server counts as present only if it answers GetServerInformation with the (ssss) shape
  // before the timeout; the error text is discarded.
  void probe_server(std::function<void(bool present)> done) {
    call_server("GetServerInformation", nullptr, G_VARIANT_TYPE("(ssss)"),
                [done = std::move(done)](GVariant* reply, const std::string&) { done(reply != nullptr); });
  }

  void register_action_types(std::vector<std::pair<std::string, std::vector<Action>>> types, bridge::Reply reply) {
    // Registration succeeds only when GetCapabilities lists "actions"; otherwise nothing is
    // stored. New types are merged into action_types_, replacing one with the same id and keeping
    // the others.
    call_server("GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
                [this, types = std::move(types), reply](GVariant* answer, const std::string& error) mutable {
                  if (!answer) return reply.reject("cannot reach the notification server: " + error);
                  bool actions = false;
                  GVariantIter* iter = nullptr;
                  const gchar* capability = nullptr;
                  g_variant_get(answer, "(as)", &iter);
                  // "&s" borrows each string, so nothing is freed per item; the iterator itself is
                  // freed after the loop.
                  while (g_variant_iter_loop(iter, "&s", &capability)) {
                    if (std::string(capability) == "actions") actions = true;
                  }
                  g_variant_iter_free(iter);
                  if (!actions) {
                    return reply.reject("cannot register action types: the notification server does not support actions");
                  }
                  for (auto& [id, list] : types) action_types_[id] = std::move(list);
                  reply.resolve(nullptr);
                });
  }

  // Any thread: a notification of the back end's own.
 public:
  void show(Notification notification, OnAction on_action, OnShown on_shown) override {
    on_main([notification = std::move(notification), on_action = std::move(on_action),
             on_shown = std::move(on_shown)](NotificationService& self) {
      std::optional<std::string> sound;
      // A back-end notification with sound uses the default sound, and one without is posted
      // silent. Its type is empty, so its actions go only to on_action.
      if (notification.sound) sound = "default";
      self.post(notification.title, notification.body, notification.actions, "", notification.reminder_kind,
                !notification.sound, sound, on_action, [on_shown](bool shown, const std::string& error) {
                  // A failure is logged here and also reported to on_shown, which may be null.
                  if (!shown) std::cerr << "cannot show a notification: " << error << std::endl;
                  if (on_shown) on_shown(shown);
                });
    });
  }

  // Main thread, before the main loop runs (a notification is posted there).
  void keep_reminders_on_screen_when(std::function<bool()> keep) override { keep_reminders_ = std::move(keep); }

  // Main thread, before the main loop runs.
  void hand_unheard_reminder_actions_to(OnUnheardReminderAction handler) override {
    // on_signal calls this when a page's reminder is answered and no listener is left.
    unheard_reminder_action_ = std::move(handler);
  }

 private:
  void notify(const std::string& title, const std::string& body, const std::string& type, bool silent,
              const std::optional<std::string>& sound, bridge::Reply reply) {
    // An empty or unregistered actionTypeId shows no buttons, but the type is still posted and
    // still decides the reminder kind.
    auto registered = type.empty() ? action_types_.end() : action_types_.find(type);
    std::vector<Action> actions;
    if (registered != action_types_.end()) actions = registered->second;
    // owner is null, so this notification's actions go to the page listeners.
    post(title, body, actions, type, reminder_kind_of_action_type(type), silent, sound, nullptr,
         [reply](bool shown, const std::string& error) {
           if (!shown) return reply.reject("cannot show the notification: " + error);
           reply.resolve(nullptr);
         });
  }

  // Shows one notification. Its actions go to `owner` when there is one, else
  // to the pages' listeners with `type` as the action type. A reminder (its
  // `kind` set) replaces the one of its kind still on screen.
  void post(const std::string& title, const std::string& body, const std::vector<Action>& list,
            const std::string& type, const std::string& kind, bool silent, const std::optional<std::string>& sound,
            OnAction owner, std::function<void(bool shown, const std::string& error)> done) {
    Presentation look;
    // Non-reminders keep the default Presentation. Reminders ask keep_reminders_, if set, whether
    // to stay on screen, and reminder_presentation turns that answer into category, expiry and
    // resident.
    if (!kind.empty()) look = reminder_presentation(keep_reminders_ && keep_reminders_());
    // A replaces id of 0 asks the server for a new notification. A reminder passes whatever slots_
    // gives for its kind.
    const guint32 replaces = kind.empty() ? 0 : slots_.replaces(kind);
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    bool with_actions = !list.empty();
    // The actions array is flat, with id then title for each action. An action {"ok","OK"} adds
    // two strings.
    for (const auto& action : list) {
      g_variant_builder_add(&actions, "s", action.id.c_str());
      g_variant_builder_add(&actions, "s", action.title.c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // silent wins over sound. "default" becomes the freedesktop sound name message-new-instant,
    // and any other name is passed as is.
    if (silent) {
      g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
    } else if (sound) {
      std::string name = *sound == "default" ? "message-new-instant" : *sound;
      g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(name.c_str()));
    }
    // The app's id is its desktop entry's name (com.quorvil.app.desktop).
    if (!app_icon_.empty()) {
      g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(app_icon_.c_str()));
    }
    if (!look.category.empty()) {
      g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string(look.category.c_str()));
    }
    if (look.resident) g_variant_builder_add(&hints, "{sv}", "resident", g_variant_new_boolean(TRUE));
    // g_variant_new consumes both builders. The result is floating, and call_server sinks it.
    GVariant* parameters =
        g_variant_new("(susssasa{sv}i)", app_name_.c_str(), replaces, app_icon_.c_str(), title.c_str(), body.c_str(),
                      &actions, &hints, static_cast<gint32>(look.expire_timeout));
    call_server("Notify", parameters, G_VARIANT_TYPE("(u)"),
                [this, type, kind, resident = look.resident, with_actions, owner = std::move(owner),
                 done = std::move(done)](GVariant* answer, const std::string& error) {
                  if (!answer) return done(false, error);
                  guint32 id = 0;
                  g_variant_get(answer, "(u)", &id);
                  // Every shown id is handed to slots_ with its kind, whether or not the kind is
                  // empty.
                  slots_.shown(kind, id);
                  // Only notifications with actions are remembered; the others have nothing to
                  // route.
                  if (with_actions) remember(id, Shown{type, owner, resident});
                  done(true, "");
                });
  }

  // Takes one of our notifications off the screen; the server then reports it closed.
  void close_notification(guint32 id) {
    // No reply shape is expected, and a failure is only logged.
    call_server("CloseNotification", g_variant_new("(u)", id), nullptr, [id](GVariant*, const std::string& error) {
      if (!error.empty()) std::cerr << "cannot close notification " << id << ": " << error << std::endl;
    });
  }

  // Keeps who answers the actions of notification `id`, forgetting the
  // oldest beyond kMaxRemembered. A reminder that replaces one still on
  // screen keeps its id: it moves to the newest place instead of taking a
  // second one, so aging out the old place cannot forget it.
  void remember(guint32 id, Shown shown) {
    // Erasing first keeps each id at most once in order_, in the order the ids were shown.
    std::erase(order_, id);
    shown_[id] = std::move(shown);
    order_.push_back(id);
    // With the bound of 256, remembering the 257th notification drops the oldest id from both
    // shown_ and order_.
    while (order_.size() > kMaxRemembered) {
      shown_.erase(order_.front());
      order_.pop_front();
    }
  }

  // main_thread_ must outlive the service and every task posted to it.
  MainThread& main_thread_;
  const std::string app_name_;
  // Sent both as Notify's app_icon and as the desktop-entry hint; make_notification_service fills
  // it with the configured identifier.
  const std::string app_icon_;

  // Main thread only from here on.
  GDBusConnection* bus_ = nullptr;
  // Callbacks waiting on connect; it is non-empty while a g_bus_get is in flight.
  std::vector<Connected> waiting_;
  guint watch_ = 0;
  std::vector<guint> subscriptions_;
  // Unique name of the current server; it is empty while no one owns the name, and then every
  // signal is ignored.
  std::string server_owner_;
  std::map<std::string, std::vector<Action>> action_types_;
  std::map<guint32, Shown> shown_;  // our notifications with actions → who handles them
  // Ids in shown_, oldest first, used for the kMaxRemembered bound.
  std::deque<guint32> order_;
  NotificationSlots slots_;  // the reminder of each kind on screen
  std::function<bool()> keep_reminders_;
  OnUnheardReminderAction unheard_reminder_action_;
  std::vector<Listener> listeners_;
};

std::shared_ptr<NotificationService> make_notification_service(ServiceContext& ctx) {
  auto service = std::make_shared<NotificationService>(ctx.main_thread, ctx.config.identity.product_name,
                                                       ctx.config.identity.identifier);
  // The router's handler holds the shared_ptr, which keeps the service alive.
  ctx.router.add_plugin("notification", [service](bridge::Invocation call) { service->handle(std::move(call)); });
  return service;
}

std::shared_ptr<Notifier> register_notification_service(ServiceContext& ctx) {
  return make_notification_service(ctx);
}

}  // namespace quorvil::services
