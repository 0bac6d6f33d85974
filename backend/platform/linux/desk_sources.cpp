#include "platform/linux/desk_sources.hpp"

#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

namespace quorvil::linux_shell {

namespace {

// ---- GLib plumbing -------------------------------------------------------

// Work handed to GLib with a guard: once the guard is cancelled the work is
// dropped, so nothing reaches a source that was stopped or destroyed.
template <typename... Args>
struct Guarded {
  Guarded(GCancellable* guard_in, std::function<void(Args...)> work_in)
      : guard(G_CANCELLABLE(g_object_ref(guard_in))), work(std::move(work_in)) {}
  ~Guarded() { g_object_unref(guard); }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  void operator()(Args... args) {
    if (!g_cancellable_is_cancelled(guard)) work(args...);
  }
  static void destroy(gpointer data) { delete static_cast<Guarded*>(data); }

  GCancellable* guard;
  std::function<void(Args...)> work;
};

using Reply = std::function<void(GVariant*)>;

// Calls a method without starting the service; `then` gets the reply, or
// null when the call failed. Nothing is called once `guard` is cancelled.
void call(GDBusConnection* bus, GCancellable* guard, const char* name, const char* path,
          const char* interface, const char* method, GVariant* parameters, const GVariantType* reply_type,
          Reply then) {
  auto* pending = new Guarded<GVariant*>(guard, std::move(then));
  g_dbus_connection_call(
      bus, name, path, interface, method, parameters, reply_type, G_DBUS_CALL_FLAGS_NO_AUTO_START, 25000, guard,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Guarded<GVariant*>> pending(static_cast<Guarded<GVariant*>*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        (*pending)(reply);
        if (reply) g_variant_unref(reply);
        g_clear_error(&error);
      },
      pending);
}

// Calls a method whose answer nobody waits for (removing a watch on the way out).
void call_and_forget(GDBusConnection* bus, const char* name, const char* path, const char* interface,
                     const char* method, GVariant* parameters) {
  g_dbus_connection_call(bus, name, path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                         -1, nullptr, nullptr, nullptr);
  // Sent even when this was the connection's last user (the flush holds it).
  g_dbus_connection_flush(bus, nullptr, nullptr, nullptr);
}

// Asks the idle monitor for a watch. A watch granted after the source stopped
// is given back at once: the monitor would otherwise keep signalling it to
// this process for as long as it runs.
void add_mutter_watch(GDBusConnection* bus, GCancellable* guard, const char* method, GVariant* parameters,
                      std::function<void(guint32)> then) {
  struct Pending {
    GDBusConnection* bus;
    GCancellable* guard;
    std::function<void(guint32)> then;
  };
  auto* pending = new Pending{G_DBUS_CONNECTION(g_object_ref(bus)), G_CANCELLABLE(g_object_ref(guard)), std::move(then)};
  // Not cancellable: the answer is needed even after a stop, to give the watch back.
  g_dbus_connection_call(
      bus, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core", "org.gnome.Mutter.IdleMonitor",
      method, parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 25000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        guint32 id = 0;
        if (reply) {
          g_variant_get(reply, "(u)", &id);
          g_variant_unref(reply);
        }
        if (!g_cancellable_is_cancelled(pending->guard)) {
          pending->then(id);  // 0: refused
        } else if (id != 0) {
          call_and_forget(pending->bus, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                          "org.gnome.Mutter.IdleMonitor", "RemoveWatch", g_variant_new("(u)", id));
        }
        g_object_unref(pending->bus);
        g_object_unref(pending->guard);
      },
      pending);
}

void get_property(GDBusConnection* bus, GCancellable* guard, const char* name, const std::string& path,
                  const char* interface, const char* property, std::function<void(std::optional<bool>)> then) {
  call(bus, guard, name, path.c_str(), "org.freedesktop.DBus.Properties", "Get",
       g_variant_new("(ss)", interface, property), G_VARIANT_TYPE("(v)"), [then = std::move(then)](GVariant* reply) {
         std::optional<bool> value;
         if (reply) {
           GVariant* boxed = nullptr;
           g_variant_get(reply, "(v)", &boxed);
           if (g_variant_is_of_type(boxed, G_VARIANT_TYPE_BOOLEAN)) value = g_variant_get_boolean(boxed);
           g_variant_unref(boxed);
         }
         then(value);
       });
}

// The bus a source was told to use, or null (no bus here).
GDBusConnection* open_bus(const BusChoice& choice) {
  GError* error = nullptr;
  GDBusConnection* bus = nullptr;
  if (choice.address.empty()) {
    bus = g_bus_get_sync(choice.type, nullptr, &error);
  } else {
    auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    bus = g_dbus_connection_new_for_address_sync(choice.address.c_str(), flags, nullptr, nullptr, &error);
  }
  g_clear_error(&error);
  return bus;
}

// Answers `done` from the main loop, never from inside the caller.
void answer_later(std::function<void(bool)> done, bool available) {
  auto* work = new std::function<void()>([done = std::move(done), available] { done(available); });
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      work, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// ---- A source behind one bus name ------------------------------------------

// Follows one service on a bus: `appeared` runs whenever it has an owner (at
// start when it has one, and again after a restart), and while it has none
// the condition does not hold. Subscriptions and calls made through the
// helpers below end with stop().
class BusNameSource : public DeskSource {
 public:
  BusNameSource(DeskCondition condition, BusChoice bus, const char* name)
      : condition_(condition), choice_(std::move(bus)), name_(name), probes_(g_cancellable_new()) {}
  ~BusNameSource() override {
    g_cancellable_cancel(probes_);
    g_object_unref(probes_);
    // Subclasses stop in their own destructor, while their part still exists.
  }

  DeskCondition condition() const override { return condition_; }

  void probe(std::function<void(bool)> done) override {
    GDBusConnection* bus = open_bus(choice_);
    if (!bus) return answer_later(std::move(done), false);
    probe_service(bus, probes_, std::move(done));
    g_object_unref(bus);
  }

  void start(std::function<void(bool)> changed) override {
    if (running_) return;
    bus_ = open_bus(choice_);
    if (!bus_) return;  // no bus: the source is missing
    running_ = true;
    changed_ = std::move(changed);
    reported_.reset();
    guard_ = g_cancellable_new();
    subscribe_fixed();
    auto* watch = new Guarded<bool>(guard_, [this](bool has_owner) {
      if (has_owner) {
        appeared();
      } else {
        vanished();
        // Gone while watched: nothing holds. Never there: say nothing.
        if (reported_) set(false);
      }
    });
    watch_ = g_bus_watch_name_on_connection(
        bus_, name_, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer data) { (*static_cast<Guarded<bool>*>(data))(true); },
        [](GDBusConnection*, const gchar*, gpointer data) { (*static_cast<Guarded<bool>*>(data))(false); }, watch,
        &Guarded<bool>::destroy);
  }

  void stop() override {
    if (!running_) return;
    running_ = false;
    leaving();
    g_cancellable_cancel(guard_);
    for (guint id : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_, id);
    subscriptions_.clear();
    if (watch_) g_bus_unwatch_name(watch_);
    watch_ = 0;
    g_clear_object(&guard_);
    g_clear_object(&bus_);
    changed_ = nullptr;
  }

 protected:
  // Asks whether the service answers what this source needs; `done` once.
  virtual void probe_service(GDBusConnection* bus, GCancellable* guard, std::function<void(bool)> done) = 0;
  // Subscriptions that do not depend on the service's answers (made once per start).
  virtual void subscribe_fixed() {}
  virtual void appeared() = 0;
  virtual void vanished() {}
  // The watch stops: give back what the service keeps for us.
  virtual void leaving() {}

  // Reports `holds` when it differs from what was reported last.
  void set(bool holds) {
    if (!running_ || reported_ == holds) return;
    reported_ = holds;
    if (changed_) changed_(holds);
  }

  void call(const std::string& path, const char* interface, const char* method, GVariant* parameters,
            const GVariantType* reply_type, Reply then) {
    linux_shell::call(bus_, guard_, name_, path.c_str(), interface, method, parameters, reply_type, std::move(then));
  }

  void get_property(const std::string& path, const char* interface, const char* property,
                    std::function<void(std::optional<bool>)> then) {
    linux_shell::get_property(bus_, guard_, name_, path, interface, property, std::move(then));
  }

  // Subscribes to a signal of the service (any path when `path` is null).
  void subscribe(const char* interface, const char* member, const char* path, const char* arg0,
                 std::function<void(GVariant*)> on_signal) {
    auto* handler = new Guarded<GVariant*>(guard_, std::move(on_signal));
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        bus_, name_, interface, member, path, arg0, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) { (*static_cast<Guarded<GVariant*>*>(data))(parameters); },
        handler, &Guarded<GVariant*>::destroy));
  }

  GDBusConnection* bus() const { return bus_; }
  // Cancelled when the watch stops.
  GCancellable* guard() const { return guard_; }
  const char* name() const { return name_; }

 private:
  DeskCondition condition_;
  BusChoice choice_;
  const char* name_;
  GCancellable* probes_;  // outlives start and stop; cancelled when the source goes
  bool running_ = false;
  std::function<void(bool)> changed_;
  std::optional<bool> reported_;
  GDBusConnection* bus_ = nullptr;
  GCancellable* guard_ = nullptr;
  guint watch_ = 0;
  std::vector<guint> subscriptions_;
};

// Reads a boolean property out of a PropertiesChanged signal: its new value,
// "ask again" when it was only invalidated, or nothing when it did not change.
enum class PropertyNews { none, value_true, value_false, ask_again };

PropertyNews property_news(GVariant* parameters, const char* property) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return PropertyNews::none;
  GVariant* changed = g_variant_get_child_value(parameters, 1);
  GVariant* value = g_variant_lookup_value(changed, property, nullptr);
  g_variant_unref(changed);
  if (value) {
    PropertyNews news = PropertyNews::ask_again;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
      news = g_variant_get_boolean(value) ? PropertyNews::value_true : PropertyNews::value_false;
    g_variant_unref(value);
    return news;
  }
  GVariant* invalidated = g_variant_get_child_value(parameters, 2);
  gsize count = 0;
  const gchar** names = g_variant_get_strv(invalidated, &count);
  bool again = false;
  for (gsize i = 0; i < count; ++i) again = again || g_strcmp0(names[i], property) == 0;
  g_free(names);
  g_variant_unref(invalidated);
  return again ? PropertyNews::ask_again : PropertyNews::none;
}

// ---- away: GNOME's idle monitor ------------------------------------------

constexpr const char* kMutterName = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kMutterPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kMutterInterface = "org.gnome.Mutter.IdleMonitor";

// An idle watch fires when the idle time reaches the threshold; a one-shot
// user-active watch then fires at the next input. Nothing is polled.
class MutterIdleSource final : public BusNameSource {
 public:
  MutterIdleSource(BusChoice bus, IdleTiming timing)
      : BusNameSource(DeskCondition::away, std::move(bus), kMutterName), timing_(timing) {}
  ~MutterIdleSource() override { stop(); }

 private:
  void probe_service(GDBusConnection* bus, GCancellable* guard, std::function<void(bool)> done) override {
    linux_shell::call(bus, guard, kMutterName, kMutterPath, kMutterInterface, "GetIdletime", nullptr,
                      G_VARIANT_TYPE("(t)"), [done = std::move(done)](GVariant* reply) { done(reply != nullptr); });
  }

  void subscribe_fixed() override {
    subscribe(kMutterInterface, "WatchFired", kMutterPath, nullptr, [this](GVariant* parameters) {
      if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)"))) return;
      guint32 id = 0;
      g_variant_get(parameters, "(u)", &id);
      if (id == 0) return;
      if (id == idle_watch_) {
        set(true);
        watch_for_activity();
      } else if (id == active_watch_) {
        active_watch_ = 0;
        set(false);
      }
    });
  }

  void appeared() override {
    idle_watch_ = active_watch_ = 0;
    add_mutter_watch(bus(), guard(), "AddIdleWatch",
         g_variant_new("(t)", static_cast<guint64>(timing_.threshold.count())),
         [this](guint32 id) {
           if (id == 0) return;
           idle_watch_ = id;
           // Already idle long enough: the idle watch fires only at the next
           // crossing, so the current idle time decides now.
           call(kMutterPath, kMutterInterface, "GetIdletime", nullptr, G_VARIANT_TYPE("(t)"), [this](GVariant* idle) {
             if (!idle) return;
             guint64 idle_ms = 0;
             g_variant_get(idle, "(t)", &idle_ms);
             bool away = idle_ms >= static_cast<guint64>(timing_.threshold.count());
             set(away);
             if (away) watch_for_activity();
           });
         });
  }

  void vanished() override { idle_watch_ = active_watch_ = 0; }

  void leaving() override {
    for (guint32 id : {idle_watch_, active_watch_}) {
      if (id != 0) call_and_forget(bus(), kMutterName, kMutterPath, kMutterInterface, "RemoveWatch", g_variant_new("(u)", id));
    }
    idle_watch_ = active_watch_ = 0;
    asking_active_ = false;
  }

  void watch_for_activity() {
    if (active_watch_ != 0 || asking_active_) return;
    asking_active_ = true;
    add_mutter_watch(bus(), guard(), "AddUserActiveWatch", nullptr, [this](guint32 id) {
      asking_active_ = false;
      active_watch_ = id;
      // Without a watch nothing would tell of the user's return, and "away"
      // would hold every reminder for as long as they work: it is dropped.
      if (id == 0) set(false);
    });
  }

  IdleTiming timing_;
  guint32 idle_watch_ = 0;
  guint32 active_watch_ = 0;
  bool asking_active_ = false;
};

// ---- away: the screen saver --------------------------------------------------

constexpr const char* kScreenSaverName = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kScreenSaverInterface = "org.freedesktop.ScreenSaver";

// The screen saver (or locker) is on: GetActive, then ActiveChanged.
class ScreenSaverActiveSource final : public BusNameSource {
 public:
  explicit ScreenSaverActiveSource(BusChoice bus)
      : BusNameSource(DeskCondition::away, std::move(bus), kScreenSaverName) {}
  ~ScreenSaverActiveSource() override { stop(); }

 private:
  void probe_service(GDBusConnection* bus, GCancellable* guard, std::function<void(bool)> done) override {
    linux_shell::call(bus, guard, kScreenSaverName, kScreenSaverPath, kScreenSaverInterface, "GetActive", nullptr,
                      G_VARIANT_TYPE("(b)"), [done = std::move(done)](GVariant* reply) { done(reply != nullptr); });
  }

  void subscribe_fixed() override {
    subscribe(kScreenSaverInterface, "ActiveChanged", nullptr, nullptr, [this](GVariant* parameters) {
      if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
      gboolean active = FALSE;
      g_variant_get(parameters, "(b)", &active);
      set(active);
    });
  }

  void appeared() override {
    call(kScreenSaverPath, kScreenSaverInterface, "GetActive", nullptr, G_VARIANT_TYPE("(b)"), [this](GVariant* reply) {
      if (!reply) return;
      gboolean active = FALSE;
      g_variant_get(reply, "(b)", &active);
      set(active);
    });
  }
};

// The screen saver's idle time, for desktops that only answer a question:
// asked while the watch runs, at most once per `fastest_poll`, and not at all
// where GNOME's idle monitor (which signals) runs.
class ScreenSaverIdleSource final : public BusNameSource {
 public:
  ScreenSaverIdleSource(BusChoice bus, IdleTiming timing)
      : BusNameSource(DeskCondition::away, std::move(bus), kScreenSaverName), timing_(timing) {}
  ~ScreenSaverIdleSource() override { stop(); }

 private:
  void probe_service(GDBusConnection* bus, GCancellable* guard, std::function<void(bool)> done) override {
    linux_shell::call(bus, guard, kScreenSaverName, kScreenSaverPath, kScreenSaverInterface, "GetSessionIdleTime",
                      nullptr, G_VARIANT_TYPE("(u)"),
                      [done = std::move(done)](GVariant* reply) { done(reply != nullptr); });
  }

  void appeared() override {
    cancel_timer();
    answered_ = false;
    // One question: does the idle monitor run? Then it tells, and nothing is asked here.
    linux_shell::call(bus(), guard(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "NameHasOwner", g_variant_new("(s)", kMutterName), G_VARIANT_TYPE("(b)"),
                      [this](GVariant* reply) {
                        gboolean has_monitor = FALSE;
                        if (reply) g_variant_get(reply, "(b)", &has_monitor);
                        if (!has_monitor) ask();
                      });
  }

  void vanished() override { cancel_timer(); }
  void leaving() override { cancel_timer(); }

  void ask() {
    call(kScreenSaverPath, kScreenSaverInterface, "GetSessionIdleTime", nullptr, G_VARIANT_TYPE("(u)"),
         [this](GVariant* reply) {
           if (!reply) {
             // Never answered: no such question here, the source stays silent.
             // Once answered, a question that fails (an error, a busy screen
             // saver timing out) must not leave "away" standing with nothing
             // to end it: it is dropped and the question asked again later.
             if (!answered_) return;
             set(false);
             schedule(timing_.fastest_poll);
             return;
           }
           answered_ = true;
           guint32 seconds = 0;
           g_variant_get(reply, "(u)", &seconds);
           std::chrono::milliseconds idle = std::chrono::seconds(seconds);
           set(idle >= timing_.threshold);
           schedule(next_idle_poll(idle, timing_));
         });
  }

  void schedule(std::chrono::milliseconds wait) {
    cancel_timer();
    auto* tick = new Guarded<>(guard(), [this] {
      timer_ = 0;
      ask();
    });
    auto callback = [](gpointer data) -> gboolean {
      (*static_cast<Guarded<>*>(data))();
      return G_SOURCE_REMOVE;
    };
    // Whole seconds let GLib line the wake-up up with others.
    if (wait.count() % 1000 == 0) {
      timer_ = g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, static_cast<guint>(wait.count() / 1000), callback, tick,
                                          &Guarded<>::destroy);
    } else {
      timer_ = g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(wait.count()), callback, tick,
                                  &Guarded<>::destroy);
    }
  }

  void cancel_timer() {
    if (timer_ != 0) g_source_remove(timer_);
    timer_ = 0;
  }

  IdleTiming timing_;
  guint timer_ = 0;
  bool answered_ = false;
};

// ---- away: logind's LockedHint, and the notification server's Inhibited -----

// A boolean property of the service, read at first and then followed through
// PropertiesChanged. Its object path may need a question first (logind).
class BoolPropertySource : public BusNameSource {
 public:
  BoolPropertySource(DeskCondition condition, BusChoice bus, const char* name, const char* interface,
                     const char* property)
      : BusNameSource(condition, std::move(bus), name), interface_(interface), property_(property) {}

 protected:
  // Finds the object path; `then` gets it, or nothing when there is none.
  virtual void find_path(GDBusConnection* bus, GCancellable* guard,
                         std::function<void(std::optional<std::string>)> then) = 0;

 private:
  void probe_service(GDBusConnection* bus, GCancellable* guard, std::function<void(bool)> done) override {
    std::shared_ptr<GDBusConnection> held(G_DBUS_CONNECTION(g_object_ref(bus)), g_object_unref);
    std::shared_ptr<GCancellable> held_guard(G_CANCELLABLE(g_object_ref(guard)), g_object_unref);
    find_path(bus, guard, [held, held_guard, name = name(), interface = interface_, property = property_,
                           done = std::move(done)](std::optional<std::string> path) {
      if (!path) return done(false);
      linux_shell::get_property(held.get(), held_guard.get(), name, *path, interface, property,
                                [done](std::optional<bool> value) { done(value.has_value()); });
    });
  }

  void appeared() override {
    path_.reset();
    find_path(bus(), guard(), [this](std::optional<std::string> path) {
      if (!path) return;
      bool first = !watched_path_ || *watched_path_ != *path;
      path_ = path;
      if (first) {
        watched_path_ = path;
        subscribe("org.freedesktop.DBus.Properties", "PropertiesChanged", watched_path_->c_str(), interface_,
                  [this](GVariant* parameters) {
                    switch (property_news(parameters, property_)) {
                      case PropertyNews::none: break;
                      case PropertyNews::value_true: set(true); break;
                      case PropertyNews::value_false: set(false); break;
                      case PropertyNews::ask_again: read(); break;
                    }
                  });
      }
      read();
    });
  }

  void leaving() override {
    path_.reset();
    watched_path_.reset();
  }

  void read() {
    if (!path_) return;
    get_property(*path_, interface_, property_, [this](std::optional<bool> value) {
      if (value) set(*value);
    });
  }

 private:
  const char* interface_;
  const char* property_;
  std::optional<std::string> path_;
  std::optional<std::string> watched_path_;
};

constexpr const char* kLogindName = "org.freedesktop.login1";

class LogindLockSource final : public BoolPropertySource {
 public:
  LogindLockSource(BusChoice bus, std::string session_id)
      : BoolPropertySource(DeskCondition::away, std::move(bus), kLogindName, "org.freedesktop.login1.Session",
                           "LockedHint"),
        session_id_(std::move(session_id)) {}
  ~LogindLockSource() override { stop(); }

 private:
  void find_path(GDBusConnection* bus, GCancellable* guard,
                 std::function<void(std::optional<std::string>)> then) override {
    GVariant* parameters = session_id_.empty() ? g_variant_new("(u)", static_cast<guint32>(::getpid()))
                                               : g_variant_new("(s)", session_id_.c_str());
    const char* method = session_id_.empty() ? "GetSessionByPID" : "GetSession";
    linux_shell::call(bus, guard, kLogindName, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", method,
                      parameters, G_VARIANT_TYPE("(o)"), [then = std::move(then)](GVariant* reply) {
                        if (!reply) return then(std::nullopt);
                        const gchar* path = nullptr;
                        g_variant_get(reply, "(&o)", &path);
                        then(std::string(path));
                      });
  }

  std::string session_id_;
};

class NotificationsInhibitedSource final : public BoolPropertySource {
 public:
  explicit NotificationsInhibitedSource(BusChoice bus)
      : BoolPropertySource(DeskCondition::dnd, std::move(bus), "org.freedesktop.Notifications",
                           "org.freedesktop.Notifications", "Inhibited") {}
  ~NotificationsInhibitedSource() override { stop(); }

 private:
  void find_path(GDBusConnection*, GCancellable* guard,
                 std::function<void(std::optional<std::string>)> then) override {
    auto* pending = new Guarded<>(guard, [then = std::move(then)] { then(std::string("/org/freedesktop/Notifications")); });
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
          (*static_cast<Guarded<>*>(data))();
          return G_SOURCE_REMOVE;
        },
        pending, &Guarded<>::destroy);
  }
};

// ---- dnd: GNOME's banner setting ------------------------------------------

constexpr const char* kNotificationsSchema = "org.gnome.desktop.notifications";
constexpr const char* kShowBanners = "show-banners";

// GNOME's Do Not Disturb is show-banners turned off. Only read where the
// schema is installed: GSettings aborts on an unknown schema.
class GnomeBannersSource final : public DeskSource {
 public:
  explicit GnomeBannersSource(GSettingsSchemaSource* schemas)
      : schemas_(schemas ? g_settings_schema_source_ref(schemas) : nullptr) {}
  ~GnomeBannersSource() override {
    stop();
    if (schemas_) g_settings_schema_source_unref(schemas_);
  }

  DeskCondition condition() const override { return DeskCondition::dnd; }

  void probe(std::function<void(bool)> done) override {
    GSettingsSchema* schema = lookup();
    answer_later(std::move(done), schema != nullptr);
    if (schema) g_settings_schema_unref(schema);
  }

  void start(std::function<void(bool)> changed) override {
    if (settings_) return;
    GSettingsSchema* schema = lookup();
    if (!schema) return;
    settings_ = g_settings_new_full(schema, nullptr, nullptr);
    g_settings_schema_unref(schema);
    changed_ = std::move(changed);
    reported_.reset();
    handler_ = g_signal_connect(settings_, "changed::show-banners", G_CALLBACK(&GnomeBannersSource::on_changed), this);
    read();
  }

  void stop() override {
    if (!settings_) return;
    g_signal_handler_disconnect(settings_, handler_);
    handler_ = 0;
    g_clear_object(&settings_);
    changed_ = nullptr;
  }

 private:
  GSettingsSchema* lookup() const {
    GSettingsSchemaSource* source = schemas_ ? schemas_ : g_settings_schema_source_get_default();
    if (!source) return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, kNotificationsSchema, TRUE);
    if (!schema) return nullptr;
    bool usable = false;
    if (g_settings_schema_has_key(schema, kShowBanners)) {
      GSettingsSchemaKey* key = g_settings_schema_get_key(schema, kShowBanners);
      usable = g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_BOOLEAN);
      g_settings_schema_key_unref(key);
    }
    if (!usable) {
      g_settings_schema_unref(schema);
      return nullptr;
    }
    return schema;
  }

  static void on_changed(GSettings*, const gchar*, gpointer self) { static_cast<GnomeBannersSource*>(self)->read(); }

  void read() {
    bool dnd = !g_settings_get_boolean(settings_, kShowBanners);
    if (reported_ == dnd) return;
    reported_ = dnd;
    if (changed_) changed_(dnd);
  }

  GSettingsSchemaSource* schemas_;
  GSettings* settings_ = nullptr;
  gulong handler_ = 0;
  std::function<void(bool)> changed_;
  std::optional<bool> reported_;
};

// ---- fullscreen: the X11 window manager's word ------------------------------

struct Atoms {
  xcb_atom_t supported = XCB_ATOM_NONE;
  xcb_atom_t active_window = XCB_ATOM_NONE;
  xcb_atom_t wm_state = XCB_ATOM_NONE;
  xcb_atom_t fullscreen = XCB_ATOM_NONE;
};

xcb_atom_t intern(xcb_connection_t* x, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// The 32-bit values of a property (atoms, windows); empty when it is not set
// or the window is gone.
std::vector<uint32_t> property_values(xcb_connection_t* x, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
  std::vector<uint32_t> values;
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(x, xcb_get_property(x, 0, window, property, type, 0, 1024), nullptr);
  if (reply && reply->format == 32 && reply->type == type) {
    auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

bool contains(const std::vector<uint32_t>& values, uint32_t wanted) {
  return std::find(values.begin(), values.end(), wanted) != values.end();
}

// A connection of the source's own (its event masks and errors are its own,
// whatever the toolkit does on its connection). The window manager must say
// it keeps _NET_ACTIVE_WINDOW and _NET_WM_STATE_FULLSCREEN, else the source
// is missing.
struct X11Link {
  xcb_connection_t* x = nullptr;
  xcb_window_t root = XCB_WINDOW_NONE;
  Atoms atoms;

  explicit X11Link(const std::string& display) {
    int screen_number = 0;
    x = xcb_connect(display.c_str(), &screen_number);
    if (xcb_connection_has_error(x)) {
      close();
      return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (int i = 0; i < screen_number && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) {
      close();
      return;
    }
    root = screens.data->root;
    atoms = {intern(x, "_NET_SUPPORTED"), intern(x, "_NET_ACTIVE_WINDOW"), intern(x, "_NET_WM_STATE"),
             intern(x, "_NET_WM_STATE_FULLSCREEN")};
    std::vector<uint32_t> supported = property_values(x, root, atoms.supported, XCB_ATOM_ATOM);
    if (!contains(supported, atoms.active_window) || !contains(supported, atoms.fullscreen)) close();
  }
  ~X11Link() { close(); }
  X11Link(const X11Link&) = delete;
  X11Link& operator=(const X11Link&) = delete;

  bool usable() const { return x != nullptr; }
  void close() {
    if (x) xcb_disconnect(x);
    x = nullptr;
  }
};

class X11FullscreenSource final : public DeskSource {
 public:
  explicit X11FullscreenSource(std::string display) : display_(std::move(display)) {}
  ~X11FullscreenSource() override { stop(); }

  DeskCondition condition() const override { return DeskCondition::fullscreen; }

  void probe(std::function<void(bool)> done) override {
    X11Link link(display_);
    answer_later(std::move(done), link.usable());
  }

  void start(std::function<void(bool)> changed) override {
    if (link_) return;
    auto link = std::make_unique<X11Link>(display_);
    if (!link->usable()) return;
    link_ = std::move(link);
    changed_ = std::move(changed);
    reported_.reset();
    active_ = XCB_WINDOW_NONE;
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(link_->x, link_->root, XCB_CW_EVENT_MASK, &mask);
    follow_active_window();
    judge();
    readable_ = g_unix_fd_add(xcb_get_file_descriptor(link_->x), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                              &X11FullscreenSource::on_readable, this);
    drain();
  }

  void stop() override {
    if (!link_) return;
    if (readable_) g_source_remove(readable_);
    readable_ = 0;
    link_.reset();
    changed_ = nullptr;
  }

 private:
  static gboolean on_readable(gint, GIOCondition, gpointer self) {
    auto* source = static_cast<X11FullscreenSource*>(self);
    if (source->drain()) return G_SOURCE_CONTINUE;
    // The display went away: nothing is full screen any more, and nothing is watched.
    source->readable_ = 0;
    source->set(false);
    source->link_.reset();
    return G_SOURCE_REMOVE;
  }

  // Handles every event that has arrived; false when the connection broke.
  bool drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(link_->x)) {
      if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
        if (notify->window == link_->root && notify->atom == link_->atoms.active_window) {
          follow_active_window();
          judge();
        } else if (notify->window == active_ && notify->atom == link_->atoms.wm_state) {
          judge();
        }
      }
      std::free(event);  // errors (a window that went meanwhile) need nothing more
    }
    return !xcb_connection_has_error(link_->x);
  }

  void follow_active_window() {
    std::vector<uint32_t> named = property_values(link_->x, link_->root, link_->atoms.active_window, XCB_ATOM_WINDOW);
    xcb_window_t now = named.empty() ? xcb_window_t{XCB_WINDOW_NONE} : named.front();
    if (now == active_) return;
    if (active_ != XCB_WINDOW_NONE) {
      uint32_t none = XCB_EVENT_MASK_NO_EVENT;
      xcb_change_window_attributes(link_->x, active_, XCB_CW_EVENT_MASK, &none);
    }
    active_ = now;
    if (active_ != XCB_WINDOW_NONE) {
      // Listen first, then read: a change in between is not missed.
      uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_change_window_attributes(link_->x, active_, XCB_CW_EVENT_MASK, &mask);
    }
    xcb_flush(link_->x);
  }

  void judge() {
    bool fullscreen = active_ != XCB_WINDOW_NONE &&
                      contains(property_values(link_->x, active_, link_->atoms.wm_state, XCB_ATOM_ATOM),
                               link_->atoms.fullscreen);
    set(fullscreen);
  }

  void set(bool holds) {
    if (reported_ == holds) return;
    reported_ = holds;
    if (changed_) changed_(holds);
  }

  std::string display_;
  std::unique_ptr<X11Link> link_;
  xcb_window_t active_ = XCB_WINDOW_NONE;
  guint readable_ = 0;
  std::function<void(bool)> changed_;
  std::optional<bool> reported_;
};

}  // namespace

std::chrono::milliseconds next_idle_poll(std::chrono::milliseconds idle, const IdleTiming& timing) {
  std::chrono::milliseconds until_threshold = idle < timing.threshold ? timing.threshold - idle : std::chrono::milliseconds(0);
  return std::max(until_threshold, timing.fastest_poll);
}

std::unique_ptr<DeskSource> make_mutter_idle_source(BusChoice bus, IdleTiming timing) {
  return std::make_unique<MutterIdleSource>(std::move(bus), timing);
}

std::unique_ptr<DeskSource> make_screen_saver_active_source(BusChoice bus) {
  return std::make_unique<ScreenSaverActiveSource>(std::move(bus));
}

std::unique_ptr<DeskSource> make_screen_saver_idle_source(BusChoice bus, IdleTiming timing) {
  return std::make_unique<ScreenSaverIdleSource>(std::move(bus), timing);
}

std::unique_ptr<DeskSource> make_logind_lock_source(BusChoice bus, std::string session_id) {
  return std::make_unique<LogindLockSource>(std::move(bus), std::move(session_id));
}

std::unique_ptr<DeskSource> make_notifications_inhibited_source(BusChoice bus) {
  return std::make_unique<NotificationsInhibitedSource>(std::move(bus));
}

std::unique_ptr<DeskSource> make_gnome_banners_source(GSettingsSchemaSource* schemas) {
  return std::make_unique<GnomeBannersSource>(schemas);
}

std::unique_ptr<DeskSource> make_x11_fullscreen_source(std::string display) {
  return std::make_unique<X11FullscreenSource>(std::move(display));
}

std::vector<std::unique_ptr<DeskSource>> make_desk_sources(const std::string& x11_display) {
  const BusChoice session{G_BUS_TYPE_SESSION, {}};
  const char* session_id = g_getenv("XDG_SESSION_ID");
  std::vector<std::unique_ptr<DeskSource>> sources;
  sources.push_back(make_mutter_idle_source(session));
  sources.push_back(make_screen_saver_active_source(session));
  sources.push_back(make_screen_saver_idle_source(session));
  sources.push_back(make_logind_lock_source({G_BUS_TYPE_SYSTEM, {}}, session_id ? session_id : ""));
  sources.push_back(make_gnome_banners_source());
  sources.push_back(make_notifications_inhibited_source(session));
  if (!x11_display.empty()) sources.push_back(make_x11_fullscreen_source(x11_display));
  return sources;
}

}  // namespace quorvil::linux_shell
