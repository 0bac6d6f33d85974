// The Linux desk sources against stand-ins of our own for the desktop's
// services: each D-Bus source on a private dbus-daemon where the test owns
// the service's name (GNOME's idle monitor, the screen saver, logind, the
// notification server), the banner setting on a schema compiled by the test,
// and the full-screen source on an Xvfb where the test plays the window
// manager.

#include "platform/linux/desk_sources.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "glib_test_loop.hpp"
#include <signal.h>
#include <sys/types.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvil::linux_shell {
namespace {

using namespace std::chrono_literals;

// ---- main loop ----------------------------------------------------------------

using testing_support::PrivateBus;
using testing_support::pump_until;
using testing_support::settle;

// A session bus type on the private daemon's address, so the sources connect there instead of to
// the user's session bus.
BusChoice choice(const PrivateBus& bus) { return {G_BUS_TYPE_SESSION, bus.address()}; }

// The message-bus flag makes the connection register with the daemon, which it needs to own names.
// Errors are discarded, and a failure returns null.
GDBusConnection* connect(const std::string& address) {
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  return g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
}

// Plays a desktop service: objects described by introspection XML whose
// methods and properties the test answers, under a name it owns or gives up.
class FakeService {
 public:
  // Answers a method call with its reply tuple, or null for "no such method".
  using Method = std::function<GVariant*(const std::string& method, GVariant* parameters)>;
  // Answers a property read, or null for "no such property".
  using Property = std::function<GVariant*(const std::string& property)>;

  // The connection may be null if the daemon cannot be reached; only connected() and the
  // destructor check for it.
  FakeService(const std::string& address, std::string name) : name_(std::move(name)) {
    connection_ = connect(address);
  }
  // Objects are unregistered while the connection still exists, then it is closed and released.
  ~FakeService() {
    for (guint id : objects_) g_dbus_connection_unregister_object(connection_, id);
    if (connection_) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
  }

  bool connected() const { return connection_ != nullptr; }

  // Each Handlers lives in its own unique_ptr, so its address, given to GLib as user data, stays
  // fixed as the vector grows. Only the first interface described in the XML is registered.
  void add_object(const std::string& path, const char* xml, Method method, Property property = nullptr) {
    handlers_.push_back(std::make_unique<Handlers>(Handlers{this, std::move(method), std::move(property)}));
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
    // Handles method calls and property reads; with no set-property handler, property writes fail.
    static const GDBusInterfaceVTable vtable = {&FakeService::on_call, &FakeService::on_get, nullptr, {}};
    objects_.push_back(g_dbus_connection_register_object(connection_, path.c_str(), node->interfaces[0], &vtable,
                                                         handlers_.back().get(), nullptr, nullptr));
    g_dbus_node_info_unref(node);
  }

  // Both calls are synchronous, so the name has changed hands when they return. The reply and any
  // error are discarded.
  void own() { bus_call("RequestName", g_variant_new("(su)", name_.c_str(), 4u)); }
  void release() { bus_call("ReleaseName", g_variant_new("(s)", name_.c_str())); }

  // No destination, so the signal goes to every listener. The flush puts it on the bus before the
  // test goes on.
  void emit(const std::string& path, const char* interface, const char* member, GVariant* parameters) {
    g_dbus_connection_emit_signal(connection_, nullptr, path.c_str(), interface, member, parameters, nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

  // PropertiesChanged with a new value, or with the property only invalidated.
  void emit_property(const std::string& path, const char* interface, const char* property,
                     std::optional<bool> value) {
    // PropertiesChanged carries the interface, a dictionary of new values and a list of
    // invalidated names; the property goes into exactly one of the two.
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    GVariantBuilder invalidated;
    g_variant_builder_init(&invalidated, G_VARIANT_TYPE("as"));
    if (value) {
      g_variant_builder_add(&changed, "{sv}", property, g_variant_new_boolean(*value));
    } else {
      g_variant_builder_add(&invalidated, "s", property);
    }
    emit(path, "org.freedesktop.DBus.Properties", "PropertiesChanged",
         g_variant_new("(sa{sv}as)", interface, &changed, &invalidated));
  }

  // Method names in the order they were called.
  std::vector<std::string> calls;

  int count(const std::string& method) const {
    int n = 0;
    for (const auto& call : calls) n += call == method;
    return n;
  }

 private:
  struct Handlers {
    FakeService* service;
    Method method;
    Property property;
  };

  // A synchronous call to the bus daemon itself. The reply is dropped and errors are ignored.
  void bus_call(const char* method, GVariant* parameters) {
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, parameters, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }

  // The method is recorded before it is answered, so calls also counts those refused.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* handlers = static_cast<Handlers*>(data);
    handlers->service->calls.emplace_back(method);
    // With no method handler, or a null answer, the caller gets UnknownMethod.
    GVariant* reply = handlers->method ? handlers->method(method, parameters) : nullptr;
    if (reply) {
      g_dbus_method_invocation_return_value(invocation, reply);
    } else {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
  }

  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                          GError** error, gpointer data) {
    auto* handlers = static_cast<Handlers*>(data);
    GVariant* value = handlers->property ? handlers->property(property) : nullptr;
    // A null value becomes UNKNOWN_PROPERTY, so the reader sees a failed Get.
    if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return value;
  }

  std::string name_;
  GDBusConnection* connection_ = nullptr;
  std::vector<std::unique_ptr<Handlers>> handlers_;
  std::vector<guint> objects_;
};

// What a source said, in order.
struct Heard {
  std::vector<bool> values;
  // Each report is appended; the Heard must outlive every use of the sink.
  std::function<void(bool)> sink() {
    return [this](bool holds) { values.push_back(holds); };
  }
  // nullopt until anything is heard, so pump_until can wait for a first report.
  std::optional<bool> last() const { return values.empty() ? std::nullopt : std::optional<bool>(values.back()); }
};

// Asks a source whether it exists and waits for the answer.
std::optional<bool> probe(DeskSource& source) {
  std::optional<bool> answer;
  source.probe([&](bool available) { answer = available; });
  // The answer must still be missing here, because a probe answers later from the main loop.
  EXPECT_FALSE(answer.has_value()) << "a probe answers from the main loop, not from inside the call";
  // If pump_until gives up, answer stays empty and the caller's comparison fails.
  pump_until([&] { return answer.has_value(); });
  return answer;
}

// ---- GNOME's idle monitor -------------------------------------------------------

constexpr const char* kMutterXml = R"(
<node><interface name="org.gnome.Mutter.IdleMonitor">
  <method name="GetIdletime"><arg name="idletime" direction="out" type="t"/></method>
  <method name="AddIdleWatch"><arg name="interval" direction="in" type="t"/><arg name="id" direction="out" type="u"/></method>
  <method name="AddUserActiveWatch"><arg name="id" direction="out" type="u"/></method>
  <method name="RemoveWatch"><arg name="id" direction="in" type="u"/></method>
  <signal name="WatchFired"><arg name="id" type="u"/></signal>
</interface></node>)";
constexpr const char* kMutterPath = "/org/gnome/Mutter/IdleMonitor/Core";

// Records the idle interval asked for and hands out watch ids counting up from 41. An activity
// watch can be refused so tests can see how the source copes.
struct FakeIdleMonitor {
  explicit FakeIdleMonitor(const PrivateBus& bus) : service(bus.address(), "org.gnome.Mutter.IdleMonitor") {
    service.add_object(kMutterPath, kMutterXml, [this](const std::string& method, GVariant* parameters) -> GVariant* {
      if (method == "GetIdletime") return g_variant_new("(t)", idle_ms);
      if (method == "AddIdleWatch") {
        g_variant_get(parameters, "(t)", &idle_interval);
        idle_watch = ++last_id;
        return g_variant_new("(u)", idle_watch);
      }
      if (method == "AddUserActiveWatch") {
        // A refused activity watch reaches the source as an UnknownMethod error.
        if (!grants_active_watch) return nullptr;
        active_watch = ++last_id;
        return g_variant_new("(u)", active_watch);
      }
      if (method == "RemoveWatch") {
        guint32 id = 0;
        g_variant_get(parameters, "(u)", &id);
        // Keeps every id given back so tests can check which watches were removed.
        removed.push_back(id);
        return g_variant_new("()");
      }
      return nullptr;
    });
    service.own();
  }
  // Broadcasts WatchFired for any id, including ids the source never asked for.
  void fire(guint32 id) { service.emit(kMutterPath, "org.gnome.Mutter.IdleMonitor", "WatchFired", g_variant_new("(u)", id)); }

  FakeService service;
  guint64 idle_ms = 0;
  guint64 idle_interval = 0;
  guint32 last_id = 40;
  guint32 idle_watch = 0;
  guint32 active_watch = 0;
  bool grants_active_watch = true;
  std::vector<guint32> removed;
};

TEST(MutterIdleSource, IdleAndActiveWatchesTellAwayWithoutPolling) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "cannot start dbus-daemon";
  FakeIdleMonitor monitor(bus);
  auto source = make_mutter_idle_source(choice(bus));
  // The condition is fixed at creation and needs no bus.
  EXPECT_EQ(source->condition(), DeskCondition::away);
  EXPECT_EQ(probe(*source), true);

  Heard heard;
  source->start(heard.sink());
  // The first report is "not away", read from an idle time of zero.
  ASSERT_TRUE(pump_until([&] { return heard.last().has_value(); }));
  EXPECT_EQ(heard.values, std::vector<bool>{false});
  EXPECT_EQ(monitor.idle_interval, 300000u) << "five minutes, in milliseconds";
  EXPECT_EQ(monitor.active_watch, 0u) << "no activity watch while the user is active";

  // The idle watch firing makes the source report away, and only then does it ask for an activity
  // watch.
  monitor.fire(monitor.idle_watch);
  ASSERT_TRUE(pump_until([&] { return heard.last() == true && monitor.active_watch != 0; }));

  // Someone else's watch firing says nothing about ours.
  monitor.fire(monitor.active_watch + 100);
  monitor.fire(monitor.active_watch);
  ASSERT_TRUE(pump_until([&] { return heard.last() == false; }));
  EXPECT_EQ(heard.values, (std::vector<bool>{false, true, false}));

  // Once the watches are set, no further idle time is asked for while nothing happens.
  int questions = monitor.service.count("GetIdletime");
  settle();
  EXPECT_EQ(monitor.service.count("GetIdletime"), questions) << "nothing asks while nothing happens";

  // Stopping gives the idle watch back; nothing is said afterwards.
  source->stop();
  ASSERT_TRUE(pump_until([&] { return !monitor.removed.empty(); }));
  // Only the idle watch's id is given back.
  EXPECT_EQ(monitor.removed, std::vector<guint32>{monitor.idle_watch});
  monitor.fire(monitor.idle_watch);
  // Firing the old id after stop adds nothing: there are still three values.
  settle();
  EXPECT_EQ(heard.values.size(), 3u);
}

TEST(MutterIdleSource, AnActivityWatchRefusedDoesNotLeaveAwayStanding) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  FakeIdleMonitor monitor(bus);
  // AddUserActiveWatch now fails, so away could not be ended by an activity watch.
  monitor.grants_active_watch = false;
  auto source = make_mutter_idle_source(choice(bus));
  Heard heard;
  source->start(heard.sink());
  ASSERT_TRUE(pump_until([&] { return heard.last().has_value(); }));
  monitor.fire(monitor.idle_watch);
  // Nothing would tell of the user's return, so away ends at once.
  ASSERT_TRUE(pump_until([&] { return heard.values.size() == 3; }));
  // The away report is followed at once by its end.
  EXPECT_EQ(heard.values, (std::vector<bool>{false, true, false}));
  source->stop();
}

TEST(MutterIdleSource, AlreadyIdleAtTheStartIsAwayAtOnce) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  FakeIdleMonitor monitor(bus);
  // Six minutes idle is over the 300000 ms interval, so the first report is away and an activity
  // watch is asked for at once.
  monitor.idle_ms = 6 * 60 * 1000;
  auto source = make_mutter_idle_source(choice(bus));
  Heard heard;
  source->start(heard.sink());
  ASSERT_TRUE(pump_until([&] { return heard.last() == true && monitor.active_watch != 0; }));
  monitor.fire(monitor.active_watch);
  ASSERT_TRUE(pump_until([&] { return heard.last() == false; }));

  // The monitor leaves (the shell restarts): not away, and its watches begin again when it is back.
  monitor.fire(monitor.idle_watch);
  ASSERT_TRUE(pump_until([&] { return heard.last() == true; }));
  // Giving up the name looks like the monitor leaving, which ends away.
  monitor.service.release();
  ASSERT_TRUE(pump_until([&] { return heard.last() == false; }));
  // Counted before the name is owned again, so the new watch shows as one more AddIdleWatch.
  int added = monitor.service.count("AddIdleWatch");
  monitor.service.own();
  ASSERT_TRUE(pump_until([&] { return monitor.service.count("AddIdleWatch") == added + 1; }));
}

TEST(MutterIdleSource, AWatchGrantedAfterTheStopIsGivenBack) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  FakeIdleMonitor monitor(bus);
  auto source = make_mutter_idle_source(choice(bus));
  Heard heard;
  source->start(heard.sink());
  // Started and stopped before the monitor's answer arrives.
  ASSERT_TRUE(pump_until([&] { return monitor.service.count("AddIdleWatch") == 1; }));
  source->stop();
  ASSERT_TRUE(pump_until([&] { return !monitor.removed.empty(); }));
  // The watch granted after stop is given back, and nothing was reported.
  EXPECT_EQ(monitor.removed, std::vector<guint32>{monitor.idle_watch});
  EXPECT_TRUE(heard.values.empty());
}

// Nobody owns the monitor's name on this bus.
TEST(MutterIdleSource, NoMonitorMeansNoSource) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  auto source = make_mutter_idle_source(choice(bus));
  EXPECT_EQ(probe(*source), false);
  Heard heard;
  source->start(heard.sink());
  settle();
  EXPECT_TRUE(heard.values.empty());
  source->stop();

  // No bus at all.
  auto nowhere = make_mutter_idle_source({G_BUS_TYPE_SESSION, "unix:path=/nonexistent/quorvil-test-bus"});
  // An unreachable bus probes as absent, and start and stop must still return normally.
  EXPECT_EQ(probe(*nowhere), false);
  nowhere->start(heard.sink());
  nowhere->stop();
}

// ---- the screen saver -------------------------------------------------------------

constexpr const char* kScreenSaverXml = R"(
<node><interface name="org.freedesktop.ScreenSaver">
  <method name="GetActive"><arg type="b" direction="out"/></method>
  <method name="GetSessionIdleTime"><arg type="u" direction="out"/></method>
  <signal name="ActiveChanged"><arg type="b"/></signal>
</interface></node>)";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";

// answers_idle_time decides whether GetSessionIdleTime is answered or refused with UnknownMethod.
struct FakeScreenSaver {
  FakeScreenSaver(const PrivateBus& bus, bool answers)
      : service(bus.address(), "org.freedesktop.ScreenSaver"), answers_idle_time(answers) {
    service.add_object(kScreenSaverPath, kScreenSaverXml,
                       [this](const std::string& method, GVariant*) -> GVariant* {
                         if (method == "GetActive") return g_variant_new("(b)", active);
                         if (method == "GetSessionIdleTime" && answers_idle_time)
                           return g_variant_new("(u)", idle_seconds);
                         return nullptr;
                       });
    service.own();
  }
  void set_active(bool now) {
    // The stored value changes before the signal, so a source that reads again sees the same
    // value.
    active = now;
    service.emit(kScreenSaverPath, "org.freedesktop.ScreenSaver", "ActiveChanged", g_variant_new("(b)", now));
  }

  FakeService service;
  bool answers_idle_time;
  gboolean active = FALSE;
  guint32 idle_seconds = 0;
};

TEST(ScreenSaverActiveSource, FollowsTheScreenSaverAndOnlyIt) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  // false: this saver refuses the idle-time method, which the active source does not use.
  FakeScreenSaver saver(bus, false);
  // Set before the source starts, so its first report, read from GetActive, is true.
  saver.active = TRUE;
  auto source = make_screen_saver_active_source(choice(bus));
  EXPECT_EQ(probe(*source), true);
  Heard heard;
  source->start(heard.sink());
  ASSERT_TRUE(pump_until([&] { return heard.last() == true; }));

  // Someone who is not the screen saver says the same: ignored.
  FakeService impostor(bus.address(), "org.example.Impostor");
  // The impostor never owns a name, so its signal carries only its own connection's unique name as
  // sender.
  impostor.emit(kScreenSaverPath, "org.freedesktop.ScreenSaver", "ActiveChanged", g_variant_new("(b)", FALSE));
  settle();
  EXPECT_EQ(heard.values, std::vector<bool>{true});

  saver.set_active(false);
  ASSERT_TRUE(pump_until([&] { return heard.last() == false; }));
  saver.set_active(true);
  ASSERT_TRUE(pump_until([&] { return heard.last() == true; }));
  // The screen saver leaves while active: no longer away.
  saver.service.release();
  ASSERT_TRUE(pump_until([&] { return heard.last() == false; }));

  // After stop, owning the name again and turning active reports nothing, so four values remain.
  source->stop();
  saver.service.own();
  saver.set_active(true);
  settle();
  EXPECT_EQ(heard.values, (std::vector<bool>{true, false, true, false}));
}

TEST(ScreenSaverIdleSource, NextQuestionComesWhenTheThresholdCouldBeReachedAndNoSooner) {
  const IdleTiming timing;  // five minutes, at most once a minute
  struct Case {
    std::chrono::milliseconds idle;
    std::chrono::milliseconds wait;
  };
  // The wait is the five-minute threshold minus the idle time, but at least a minute. 100 s idle
  // gives 200 s and 239 s gives 61 s, while 250 s would give 50 s and is raised to 60 s. From the
  // threshold on, the wait is the one-minute poll.
  const Case cases[] = {
      {0s, 300s},    // just active: nothing can change for five minutes
      {100s, 200s},
      {239s, 61s},
      {250s, 60s},   // would be 50 s: once a minute at most
      {300s, 60s},   // away: a minute later, to see the return
      {3600s, 60s},
  };
  for (const Case& c : cases) EXPECT_EQ(next_idle_poll(c.idle, timing), c.wait) << c.idle.count() << " ms idle";
}

// A screen saver that answers an idle time of 400 s, and an idle source on
// it. A short threshold and poll keep the tests quick; the rule is the one above.
struct IdleScreenSaver {
  // Members are built in order, bus before saver before source, since each uses the one before;
  // they are destroyed in reverse.
  PrivateBus bus;
  FakeScreenSaver saver{bus, true};
  // A threshold of 2000 ms and a poll of 20 ms.
  IdleTiming timing{2000ms, 20ms};
  std::unique_ptr<DeskSource> source = make_screen_saver_idle_source(choice(bus), timing);
  Heard heard;
  // 400 s is far over the 2 s threshold, so the first answer means away.
  IdleScreenSaver() { saver.idle_seconds = 400; }
  // Starts the source and waits until it says the user is away.
  bool start_away() {
    source->start(heard.sink());
    return pump_until([&] { return heard.last() == true; });
  }
};

TEST(ScreenSaverIdleSource, AsksTheIdleTimeWhileWatchingAndOnlyWithoutAnIdleMonitor) {
  IdleScreenSaver idle;
  ASSERT_FALSE(idle.bus.address().empty());
  // Binds the struct's five members in declaration order.
  auto& [bus, saver, timing, source, heard] = idle;
  EXPECT_EQ(probe(*source), true);
  ASSERT_TRUE(idle.start_away());
  // The next poll reads zero idle time and ends away.
  saver.idle_seconds = 0;
  ASSERT_TRUE(pump_until([&] { return heard.last() == false; }));
  EXPECT_EQ(heard.values, (std::vector<bool>{true, false}));

  source->stop();
  int asked = saver.service.count("GetSessionIdleTime");
  settle();
  EXPECT_EQ(saver.service.count("GetSessionIdleTime"), asked) << "a stopped watch asks nothing";

  // With GNOME's idle monitor running, the monitor tells and nothing is asked here.
  FakeIdleMonitor monitor(bus);
  source->start(heard.sink());
  settle();
  EXPECT_EQ(saver.service.count("GetSessionIdleTime"), asked);
  source->stop();

  // A screen saver without the question is no idle source.
  PrivateBus other;
  FakeScreenSaver mute(other, false);
  auto mute_source = make_screen_saver_idle_source(choice(other), timing);
  // This saver refuses GetSessionIdleTime, so the probe finds no idle source.
  EXPECT_EQ(probe(*mute_source), false);
  // Started anyway, it asks once and says nothing.
  Heard silent;
  mute_source->start(silent.sink());
  ASSERT_TRUE(pump_until([&] { return mute.service.count("GetSessionIdleTime") == 2; }));  // the probe, then once
  settle();
  EXPECT_EQ(mute.service.count("GetSessionIdleTime"), 2);
  EXPECT_TRUE(silent.values.empty());
  mute_source->stop();
}

TEST(ScreenSaverIdleSource, AQuestionThatFailsOnceAnsweredEndsAwayAndIsAskedAgain) {
  IdleScreenSaver idle;
  ASSERT_FALSE(idle.bus.address().empty());
  auto& [bus, saver, timing, source, heard] = idle;
  ASSERT_TRUE(idle.start_away());

  // The next question fails; the failure ends away and polling goes on.
  saver.answers_idle_time = false;
  ASSERT_TRUE(pump_until([&] { return heard.last() == false; }));
  int failed = saver.service.count("GetSessionIdleTime");
  // Waits for at least two more questions after the count taken when away ended.
  ASSERT_TRUE(pump_until([&] { return saver.service.count("GetSessionIdleTime") > failed + 1; }))
      << "asked again after a failure";

  // Once answered again, the 400 s idle time makes the source report away again.
  saver.answers_idle_time = true;
  ASSERT_TRUE(pump_until([&] { return heard.last() == true; }));
  EXPECT_EQ(heard.values, (std::vector<bool>{true, false, true}));
  source->stop();
}

// ---- logind's LockedHint ------------------------------------------------------------

constexpr const char* kLogindManagerXml = R"(
<node><interface name="org.freedesktop.login1.Manager">
  <method name="GetSession"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
  <method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
</interface></node>)";
constexpr const char* kLogindSessionXml = R"(
<node><interface name="org.freedesktop.login1.Session">
  <property name="LockedHint" type="b" access="read"/>
</interface></node>)";
constexpr const char* kSessionPath = "/org/freedesktop/login1/session/c7";

// GetSession knows only "c7". GetSessionByPID records the process id and always returns c7's path.
struct FakeLogind {
  explicit FakeLogind(const PrivateBus& bus) : service(bus.address(), "org.freedesktop.login1") {
    service.add_object("/org/freedesktop/login1", kLogindManagerXml,
                       [this](const std::string& method, GVariant* parameters) -> GVariant* {
                         if (method == "GetSession") {
                           const gchar* id = nullptr;
                           g_variant_get(parameters, "(&s)", &id);
                           // Any other id is refused, which makes that source absent.
                           if (g_strcmp0(id, "c7") != 0) return nullptr;
                           return g_variant_new("(o)", kSessionPath);
                         }
                         if (method == "GetSessionByPID") {
                           guint32 pid = 0;
                           g_variant_get(parameters, "(u)", &pid);
                           asked_pid = pid;
                           return g_variant_new("(o)", kSessionPath);
                         }
                         return nullptr;
                       });
    // The session object answers only property reads; it has no methods.
    service.add_object(kSessionPath, kLogindSessionXml, nullptr, [this](const std::string& property) -> GVariant* {
      return property == "LockedHint" ? g_variant_new_boolean(locked) : nullptr;
    });
    service.own();
  }
  // Either announces a value or only invalidates the property. A read returns the stored locked
  // field, so tests set that first.
  void set_locked(std::optional<bool> announced) {
    service.emit_property(kSessionPath, "org.freedesktop.login1.Session", "LockedHint", announced);
  }

  FakeService service;
  bool locked = false;
  guint32 asked_pid = 0;
};

TEST(LogindLockSource, FollowsLockedHintOfTheNamedSession) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  FakeLogind logind(bus);
  // The system bus type, but pointed at the private daemon.
  auto source = make_logind_lock_source({G_BUS_TYPE_SYSTEM, bus.address()}, "c7");
  EXPECT_EQ(probe(*source), true);
  Heard heard;
  source->start(heard.sink());
  // The first report is false, read from LockedHint.
  ASSERT_TRUE(pump_until([&] { return heard.last() == false; }));

  logind.locked = true;
  logind.set_locked(true);
  ASSERT_TRUE(pump_until([&] { return heard.last() == true; }));
  // Only invalidated: the source reads it again.
  logind.locked = false;
  logind.set_locked(std::nullopt);
  ASSERT_TRUE(pump_until([&] { return heard.last() == false; }));
  // Another session's lock is not ours.
  logind.service.emit_property("/org/freedesktop/login1/session/c9", "org.freedesktop.login1.Session",
                               "LockedHint", true);
  // The signal on session c9's path changed nothing: the values stay false, true, false.
  settle();
  EXPECT_EQ(heard.values, (std::vector<bool>{false, true, false}));
  source->stop();
}

TEST(LogindLockSource, WithoutASessionIdItAsksForThisProcessSessionAndAnUnknownSessionIsNoSource) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  FakeLogind logind(bus);
  // An empty session id makes the source ask logind by process id.
  auto mine = make_logind_lock_source({G_BUS_TYPE_SYSTEM, bus.address()}, "");
  EXPECT_EQ(probe(*mine), true);
  EXPECT_EQ(logind.asked_pid, static_cast<guint32>(::getpid()));

  auto unknown = make_logind_lock_source({G_BUS_TYPE_SYSTEM, bus.address()}, "c99");
  // GetSession refuses "c99", so the source probes as absent and later reports nothing.
  EXPECT_EQ(probe(*unknown), false);
  Heard heard;
  unknown->start(heard.sink());
  settle();
  EXPECT_TRUE(heard.values.empty());
}

// ---- the notification server's Inhibited ---------------------------------------------

constexpr const char* kNotificationsXml = R"(
<node><interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <property name="Inhibited" type="b" access="read"/>
</interface></node>)";

TEST(NotificationsInhibitedSource, FollowsInhibitedWhereTheServerHasIt) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());
  // Captured by reference in the getter, so changing either one changes later reads.
  bool has_property = true;
  bool inhibited = true;
  FakeService server(bus.address(), "org.freedesktop.Notifications");
  server.add_object("/org/freedesktop/Notifications", kNotificationsXml, nullptr,
                    [&](const std::string& property) -> GVariant* {
                      // Reads as (property == "Inhibited" && has_property); otherwise null, which
                      // the reader sees as UNKNOWN_PROPERTY.
                      return property == "Inhibited" && has_property ? g_variant_new_boolean(inhibited) : nullptr;
                    });
  server.own();

  auto source = make_notifications_inhibited_source(choice(bus));
  EXPECT_EQ(source->condition(), DeskCondition::dnd);
  EXPECT_EQ(probe(*source), true);
  Heard heard;
  source->start(heard.sink());
  ASSERT_TRUE(pump_until([&] { return heard.last() == true; }));
  inhibited = false;
  server.emit_property("/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Inhibited", false);
  ASSERT_TRUE(pump_until([&] { return heard.last() == false; }));
  source->stop();
  // After stop, a change is not reported, so two values remain.
  server.emit_property("/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Inhibited", true);
  settle();
  EXPECT_EQ(heard.values, (std::vector<bool>{true, false}));

  // A server without the property (most of them) is no source.
  has_property = false;
  // The same source probes again and finds the property gone.
  EXPECT_EQ(probe(*source), false);
  source->start(heard.sink());
  settle();
  EXPECT_EQ(heard.values.size(), 2u);
}

// ---- GNOME's show-banners ----------------------------------------------------------------

// A schema folder of the test's own holding the notifications schema (or not).
class SchemaFolder {
 public:
  // mkdtemp fills in the XXXXXX of pattern. The schema is compiled by running
  // glib-compile-schemas, and ready() requires both that step and a loaded source.
  explicit SchemaFolder(bool with_notifications) {
    char pattern[] = "/tmp/quorvil-schemas-XXXXXX";
    dir_ = g_mkdtemp(pattern) ? pattern : "";
    // Another schema keeps the folder from being empty (an empty one compiles to nothing).
    std::string xml = R"(<schemalist>
  <schema id="org.example.other" path="/org/example/other/">
    <key name="show-banners" type="b"><default>true</default></key>
  </schema>)";
    if (with_notifications) {
      xml += R"(
  <schema id="org.gnome.desktop.notifications" path="/org/gnome/desktop/notifications/">
    <key name="show-banners" type="b"><default>true</default></key>
  </schema>)";
    }
    xml += "\n</schemalist>\n";
    // The write's errors are ignored; ready() reports whether compiling and loading worked.
    g_file_set_contents((dir_ + "/quorvil-test.gschema.xml").c_str(), xml.c_str(), -1, nullptr);
    std::string command = "glib-compile-schemas " + dir_;
    compiled_ = std::system(command.c_str()) == 0;
    GError* error = nullptr;
    // With no parent, only this folder's schemas can be found, not those installed on the system.
    source_ = g_settings_schema_source_new_from_directory(dir_.c_str(), nullptr, TRUE, &error);
    g_clear_error(&error);
  }
  ~SchemaFolder() {
    if (source_) g_settings_schema_source_unref(source_);
    // Removed only when a folder was made.
    std::string command = "rm -rf " + dir_;
    if (!dir_.empty()) (void)std::system(command.c_str());
  }
  GSettingsSchemaSource* source() const { return source_; }
  bool ready() const { return compiled_ && source_; }

 private:
  std::string dir_;
  bool compiled_ = false;
  GSettingsSchemaSource* source_ = nullptr;
};

TEST(GnomeBannersSource, BannersOffIsDoNotDisturb) {
  // The memory backend keeps every settings change inside the process and away from the user's
  // settings; it is set before any settings object exists.
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  SchemaFolder schemas(true);
  ASSERT_TRUE(schemas.ready());
  // The source looks up its schema in the test's folder.
  auto source = make_gnome_banners_source(schemas.source());
  EXPECT_EQ(source->condition(), DeskCondition::dnd);
  EXPECT_EQ(probe(*source), true);

  Heard heard;
  source->start(heard.sink());
  // start reports at once, with no pumping: banners on means no "do not disturb".
  EXPECT_EQ(heard.values, std::vector<bool>{false});

  GSettingsSchema* schema = g_settings_schema_source_lookup(schemas.source(), "org.gnome.desktop.notifications", FALSE);
  // A second settings object on the same schema and backend, whose writes the source sees.
  GSettings* desktop = g_settings_new_full(schema, nullptr, nullptr);
  g_settings_schema_unref(schema);
  g_settings_set_boolean(desktop, "show-banners", FALSE);
  ASSERT_TRUE(pump_until([&] { return heard.last() == true; }));
  g_settings_set_boolean(desktop, "show-banners", TRUE);
  ASSERT_TRUE(pump_until([&] { return heard.last() == false; }));

  source->stop();
  g_settings_set_boolean(desktop, "show-banners", FALSE);
  settle();
  EXPECT_EQ(heard.values, (std::vector<bool>{false, true, false}));
  g_object_unref(desktop);
}

TEST(GnomeBannersSource, NoSchemaMeansNoSourceAndNoAbort) {
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  // The folder holds only the other schema, which has a show-banners key too but under another id.
  SchemaFolder empty(false);
  ASSERT_NE(empty.source(), nullptr);
  auto source = make_gnome_banners_source(empty.source());
  // The key under another schema id does not count, so the source is absent.
  EXPECT_EQ(probe(*source), false);
  Heard heard;
  source->start(heard.sink());
  settle();
  EXPECT_TRUE(heard.values.empty());
}

// ---- X11: the active window's full-screen state ----------------------------------------

// An Xvfb of the test's own on a free display number, ended by its process id.
class PrivateDisplay {
 public:
  // Xvfb picks a free display and writes its number to the pipe because of -displayfd; it is read
  // up to the newline. If fork or exec fails, nothing is written, and the name stays empty.
  PrivateDisplay() {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      ::close(pipe_fds[0]);
      std::string fd = std::to_string(pipe_fds[1]);
      int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
      }
      // execlp returns only on failure, and the child then exits with 127.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(pipe_fds[1]);
    std::string number;
    char c = 0;
    while (::read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipe_fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  // Stops Xvfb and waits for it to exit.
  ~PrivateDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Plays the window manager: says what it supports, names the active window
// and sets windows' states.
class FakeWindowManager {
 public:
  explicit FakeWindowManager(const std::string& display) {
    x_ = xcb_connect(display.c_str(), nullptr);
    // The root window of the first screen; the connection's failure is not checked.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(x_)).data->root;
  }
  ~FakeWindowManager() { xcb_disconnect(x_); }

  xcb_atom_t atom(const char* name) {
    // Interns the atom, creating it when needed; the reply is not checked for null.
    auto* reply = xcb_intern_atom_reply(x_, xcb_intern_atom(x_, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
  }
  // _NET_SUPPORTED on the root lists what the window manager supports; without the full-screen
  // atom the source probes as absent.
  void support(bool fullscreen) {
    std::vector<xcb_atom_t> atoms = {atom("_NET_ACTIVE_WINDOW"), atom("_NET_WM_STATE")};
    if (fullscreen) atoms.push_back(atom("_NET_WM_STATE_FULLSCREEN"));
    set(root_, "_NET_SUPPORTED", XCB_ATOM_ATOM, atoms);
  }
  xcb_window_t new_window() {
    xcb_window_t window = xcb_generate_id(x_);
    // A 10 by 10 child of the root that is never mapped; only its properties matter here.
    xcb_create_window(x_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(x_);
    return window;
  }
  void activate(xcb_window_t window) { set(root_, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {window}); }
  // The state always holds ABOVE, so the source must look for the FULLSCREEN atom itself, not just
  // a non-empty state.
  void set_state(xcb_window_t window, bool fullscreen) {
    std::vector<xcb_atom_t> state = {atom("_NET_WM_STATE_ABOVE")};
    if (fullscreen) state.push_back(atom("_NET_WM_STATE_FULLSCREEN"));
    set(window, "_NET_WM_STATE", XCB_ATOM_ATOM, state);
  }
  void destroy(xcb_window_t window) {
    xcb_destroy_window(x_, window);
    xcb_flush(x_);
  }

 private:
  // Replaces the property with 32-bit values, then waits until the server has applied it.
  void set(xcb_window_t window, const char* property, xcb_atom_t type, const std::vector<uint32_t>& values) {
    xcb_change_property(x_, XCB_PROP_MODE_REPLACE, window, atom(property), type, 32,
                        static_cast<uint32_t>(values.size()), values.data());
    xcb_aux_sync();
  }
  // Waiting for the GetInputFocus reply means the server has handled every earlier request on this
  // connection.
  void xcb_aux_sync() { free(xcb_get_input_focus_reply(x_, xcb_get_input_focus(x_), nullptr)); }

  xcb_connection_t* x_;
  xcb_window_t root_;
};

TEST(X11FullscreenSource, FollowsTheActiveWindowsFullScreenState) {
  PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "cannot start Xvfb";
  FakeWindowManager wm(display.name());
  // The film starts full screen but the editor is active, so the first report is false.
  wm.support(true);
  xcb_window_t editor = wm.new_window();
  xcb_window_t film = wm.new_window();
  wm.set_state(film, true);
  wm.activate(editor);

  auto source = make_x11_fullscreen_source(display.name());
  EXPECT_EQ(source->condition(), DeskCondition::fullscreen);
  EXPECT_EQ(probe(*source), true);
  Heard heard;
  source->start(heard.sink());
  // start reports at once, before any pumping.
  EXPECT_EQ(heard.values, std::vector<bool>{false});

  struct Step {
    const char* what;
    std::function<void()> act;
    bool fullscreen;
  };
  // Each step changes one thing, and what the front window's state is decides the expected report.
  const Step steps[] = {
      {"the full-screen film comes to the front", [&] { wm.activate(film); }, true},
      {"the film leaves full screen", [&] { wm.set_state(film, false); }, false},
      {"and takes it again", [&] { wm.set_state(film, true); }, true},
      {"the editor comes to the front", [&] { wm.activate(editor); }, false},
      {"the editor goes full screen", [&] { wm.set_state(editor, true); }, true},
      {"no window is active", [&] { wm.activate(XCB_WINDOW_NONE); }, false},
      {"the film again", [&] { wm.activate(film); }, true},
  };
  for (const Step& step : steps) {
    step.act();
    // EXPECT, not ASSERT, so a failed step is reported and the steps after it still run.
    EXPECT_TRUE(pump_until([&] { return heard.last() == step.fullscreen; })) << step.what;
  }
  // The window behind leaving full screen says nothing about the front one.
  std::size_t said = heard.values.size();
  // The editor is behind the film here.
  wm.set_state(editor, false);
  settle();
  EXPECT_EQ(heard.values.size(), said);

  // The active window disappears before the window manager names another.
  wm.destroy(film);
  // The destroyed window's state cannot be read, which counts as not full screen.
  wm.activate(film);
  EXPECT_TRUE(pump_until([&] { return heard.last() == false; }));

  // After stop, the editor coming to the front in full screen is not reported.
  source->stop();
  wm.activate(editor);
  wm.set_state(editor, true);
  settle();
  EXPECT_EQ(heard.last(), false) << "a stopped source says nothing";
}

TEST(X11FullscreenSource, AWindowManagerWithoutTheStateOrNoDisplayIsNoSource) {
  PrivateDisplay display;
  ASSERT_FALSE(display.name().empty()) << "cannot start Xvfb";
  FakeWindowManager wm(display.name());
  auto source = make_x11_fullscreen_source(display.name());
  // The root has no _NET_SUPPORTED yet.
  EXPECT_EQ(probe(*source), false) << "no window manager at all";
  wm.support(false);
  EXPECT_EQ(probe(*source), false) << "a window manager that does not keep the full-screen state";
  Heard heard;
  source->start(heard.sink());
  EXPECT_TRUE(heard.values.empty());

  // A display number that no server is expected to listen on.
  auto nowhere = make_x11_fullscreen_source(":4097");
  EXPECT_EQ(probe(*nowhere), false);
}

TEST(DeskSources, AWaylandSessionHasNoFullScreenSource) {
  // An empty display name gives no full-screen source.
  for (const auto& source : make_desk_sources("")) EXPECT_NE(source->condition(), DeskCondition::fullscreen);
  bool has_fullscreen = false;
  // The name ":0" is enough to include one; creating the sources does not connect to the display.
  for (const auto& source : make_desk_sources(":0")) has_fullscreen |= source->condition() == DeskCondition::fullscreen;
  EXPECT_TRUE(has_fullscreen);
}

}  // namespace
}  // namespace quorvil::linux_shell
