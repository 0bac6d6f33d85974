// The notification service against a notification server of our own on a
// private session bus.

#include <gtest/gtest.h>
#include <gio/gio.h>

#include <map>
#include <set>

#include "bridge/router.hpp"
#include "platform/linux/services/desktop_launcher.hpp"
#include "platform/linux/services/notification_service.hpp"
#include "glib_test_loop.hpp"
#include "test_support.hpp"

namespace quorvil::testing {
namespace {

// Gives every test process its own session bus.
class PrivateSessionBus : public ::testing::Environment {
 public:
  // g_test_dbus_up starts a separate bus daemon and points the session bus address at it, so both
  // new_connection and the service under test reach this bus and not the user's.
  void SetUp() override {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
  }
  // Stops the daemon after the last test, then releases the GTestDBus object.
  void TearDown() override {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

 private:
  GTestDBus* bus_ = nullptr;
};
// Registered during static initialisation so that gtest runs SetUp before the first test; gtest
// owns the environment from then on.
const auto* const kBus = ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

// Runs posted work as an idle source on the default GLib main context, so it executes only while
// that context is iterated.
class GlibMainThread final : public MainThread {
 public:
  void post(std::function<void()> work) override {
    // The work moves into a heap std::function owned by the source: the callback runs it once and
    // returns G_SOURCE_REMOVE, and the destroy notify deletes it.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }
};

using testing_support::pump_until;
using testing_support::settle;

// Opens a separate connection rather than the shared bus singleton, so the fake server and the
// impostor each get their own unique name and can be closed independently. A connection that fails
// is reported through a failed expectation carrying the error message, and null is returned.
GDBusConnection* new_connection() {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  // These flags make it an ordinary bus client that authenticates and registers with the bus
  // daemon.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  EXPECT_NE(connection, nullptr) << (error ? error->message : "");
  g_clear_error(&error);
  return connection;
}

// The part of the freedesktop notification interface that the fake serves. Notify takes the app
// name, replaces id, icon, summary, body, actions, hints and expire timeout, and returns the
// notification id.
constexpr const char* kInterfaceXml = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

// One Notify call as the fake received it, plus the id the fake answered with.
struct Shown {
  guint32 id = 0;
  // The replaces id sent by the client; 0 asks for a new notification.
  guint32 replaces = 0;
  std::string app_name, icon, title, body;
  // Flat, as sent on the bus: each action id followed by its label, e.g. done, Done ✓, snooze,
  // Snooze 5m.
  std::vector<std::string> actions;
  // Printed without type annotations, so strings keep their quotes ('x-quorvil.reminder') and
  // booleans read true.
  std::map<std::string, std::string> hints;  // printed values
  // The tests expect -1 for ordinary notifications and 0 for reminders kept on screen.
  gint32 expire_timeout = 0;
};

// A notification server that records what it is asked to show.
class FakeNotificationServer {
 public:
  // Exports the interface and then claims the well-known name, so by the time the constructor
  // returns, calls addressed to org.freedesktop.Notifications reach this object. The expectation
  // fails if the name is still held by someone else.
  explicit FakeNotificationServer(std::vector<std::string> capabilities) : capabilities_(std::move(capabilities)) {
    connection_ = new_connection();
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
    // Only method calls are served; no properties are provided.
    static const GDBusInterfaceVTable vtable = {&FakeNotificationServer::on_call, nullptr, nullptr, {}};
    // this becomes the data argument of on_call. The registration id is not kept, and the object
    // is never unregistered explicitly.
    g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // A blocking call that needs no running main loop, so the name is owned before the test pumps
    // anything.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
    EXPECT_EQ(result, 1u) << "became the primary owner";
  }
  // Closing the connection releases the well-known name, so the service sees the server go away
  // and the next test's server can claim the name again.
  ~FakeNotificationServer() {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }

  // Sends a broadcast signal from whichever connection is given, so a test can emit it from a
  // connection that does not own the name. The flush makes sure the signal has left before the
  // test starts pumping.
  static void emit(GDBusConnection* from, const char* signal, GVariant* parameters) {
    g_dbus_connection_emit_signal(from, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                  signal, parameters, nullptr);
    g_dbus_connection_flush_sync(from, nullptr, nullptr);
  }
  void invoke_action(guint32 id, const char* action) {
    emit(connection_, "ActionInvoked", g_variant_new("(us)", id, action));
  }
  void close(guint32 id) { emit(connection_, "NotificationClosed", g_variant_new("(uu)", id, 2u)); }

  // Every Notify in arrival order, including replacements, which reuse an earlier id.
  std::vector<Shown> shown;
  // Ids the client asked to close through CloseNotification.
  std::vector<guint32> closed_by_the_app;

 private:
  // Serves all methods on the single object; any unknown method is answered with an empty reply.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeNotificationServer*>(data);
    std::string name = method;
    if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "quorvil", "1.0", "1.2"));
    } else if (name == "GetCapabilities") {
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
      for (const auto& capability : self->capabilities_) g_variant_builder_add(&list, "s", capability.c_str());
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
    } else if (name == "Notify") {
      Shown note;
      const gchar *app, *icon, *title, *body;
      guint32 replaces = 0;
      GVariantIter *actions, *hints;
      gint32 timeout = 0;
      // &s borrows strings from parameters, so they are copied into note before the call returns;
      // the actions and hints come out as iterators that must be freed.
      g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &title, &body, &actions, &hints,
                    &timeout);
      // A replacement keeps the id it replaces, as servers do.
      note.id = replaces ? replaces : ++self->next_id_;
      note.replaces = replaces, note.expire_timeout = timeout;
      note.app_name = app, note.icon = icon, note.title = title, note.body = body;
      const gchar* word;
      while (g_variant_iter_loop(actions, "&s", &word)) note.actions.push_back(word);
      const gchar* key;
      GVariant* value;
      // Each step of the loop releases the previous value, so only the printed copy is kept.
      while (g_variant_iter_loop(hints, "{&sv}", &key, &value)) {
        gchar* printed = g_variant_print(value, FALSE);
        note.hints[key] = printed;
        g_free(printed);
      }
      g_variant_iter_free(actions);
      g_variant_iter_free(hints);
      self->shown.push_back(note);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", note.id));
    } else if (name == "CloseNotification") {
      guint32 id = 0;
      g_variant_get(parameters, "(u)", &id);
      self->closed_by_the_app.push_back(id);
      // Replies even though nothing is returned, so that the client's call completes.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  std::vector<std::string> capabilities_;
  GDBusConnection* connection_ = nullptr;
  // The first fresh id is 41. Replacements do not advance the counter, so a reminder that keeps
  // replacing itself is answered with 41 every time.
  guint32 next_id_ = 40;
};

// Each test gets a fresh router, resource table and configuration with the notification service
// registered. Answers and signals are handled only while the GLib main loop is pumped.
class NotificationServiceTest : public ::testing::Test {
 protected:
  NotificationServiceTest() {
    // These values come back as the app name, the icon and the desktop-entry hint of every Notify.
    config.identity.product_name = "Quorvil";
    config.identity.identifier = "com.quorvil.app";
    ServiceContext ctx{router, resources, runtime, main_thread, config, "/bin/true", nullptr};
    notifier = services::register_notification_service(ctx);
  }

  // Calls a notification command the way a page would. Any channel named in the arguments is built
  // here: it appends its messages to received and reports itself alive until its id appears in
  // gone_channels. The test fails when pump_until gives up, but the answer is still returned.
  Answer run(const std::string& op, Json args = Json::object()) {
    auto answer = call(router, "plugin:notification|" + op, std::move(args), [this](std::uint64_t id) {
      return bridge::Channel(
          id, [this](const Json& message) { received.push_back(message); },
          [this, id] { return !gone_channels.contains(id); });
    });
    EXPECT_TRUE(pump_until([&] { return answer.answered(); })) << op << " did not answer";
    return answer;
  }

  // Gives both reminder kinds the same done and snooze actions and subscribes channel 3 to
  // actionPerformed. It needs a server that advertises actions, since registering the types fails
  // otherwise.
  void register_reminder_actions() {
    Json types = Json::parse(R"([
      {"id": "WATER_REMINDER", "actions": [{"id": "done", "title": "Done ✓"}, {"id": "snooze", "title": "Snooze 5m"}]},
      {"id": "STAND_REMINDER", "actions": [{"id": "done", "title": "Done ✓"}, {"id": "snooze", "title": "Snooze 5m"}]}
    ])");
    auto answer = run("register_action_types", {{"types", types}});
    ASSERT_TRUE(answer.ok()) << answer.error();
    ASSERT_TRUE(run("register_listener", {{"event", "actionPerformed"}, {"handler", {{"__quorvil_channel__", 3}}}})
                    .ok());
  }

  Answer notify(Json options) { return run("notify", {{"options", std::move(options)}}); }

  bridge::Router router;
  bridge::ResourceTable resources;
  ManualRuntime runtime;
  GlibMainThread main_thread;
  AppConfig config;
  std::vector<Json> received;
  std::set<std::uint64_t> gone_channels;  // channels whose page has gone
  // Kept so that tests can show the back end's own notifications and install its reminder hooks.
  std::shared_ptr<Notifier> notifier;
};

// With no server on the bus, every permission query answers denied and notify fails instead of
// waiting.
TEST_F(NotificationServiceTest, PermissionIsDeniedWithoutAServerAndNothingHangs) {
  EXPECT_EQ(run("permission_state").value(), "denied");
  EXPECT_EQ(run("is_permission_granted").value(), false);
  EXPECT_EQ(run("request_permission").value(), "denied");
  auto shown = notify({{"title", "💧 Time to Hydrate"}, {"body", "Drink"}, {"silent", false}});
  EXPECT_NE(shown.error().find("cannot show the notification"), std::string::npos) << shown.error();
}

// A server that owns the name is enough for permission to count as granted.
TEST_F(NotificationServiceTest, PermissionIsGrantedWhenAServerAnswers) {
  FakeNotificationServer server({"body", "actions"});
  EXPECT_EQ(run("permission_state").value(), "granted");
  EXPECT_EQ(run("is_permission_granted").value(), true);
  EXPECT_EQ(run("request_permission").value(), "granted");
}

TEST_F(NotificationServiceTest, AReminderCarriesItsActionsAndTheChosenOneReachesTheListener) {
  FakeNotificationServer server({"body", "actions", "sound"});
  register_reminder_actions();
  ASSERT_TRUE(notify({{"title", "💧 Time to Hydrate"},
                      {"body", "Take a moment to drink some water. Your body will thank you!"},
                      {"actionTypeId", "WATER_REMINDER"},
                      {"silent", false},
                      {"sound", "default"}})
                  .ok());
  ASSERT_EQ(server.shown.size(), 1u);
  const Shown& note = server.shown[0];
  EXPECT_EQ(note.app_name, "Quorvil");
  EXPECT_EQ(note.icon, "com.quorvil.app");
  EXPECT_EQ(note.title, "💧 Time to Hydrate");
  EXPECT_EQ(note.body, "Take a moment to drink some water. Your body will thank you!");
  EXPECT_EQ(note.actions, (std::vector<std::string>{"done", "Done ✓", "snooze", "Snooze 5m"}));
  // A non-silent notification with sound default becomes a sound-name hint; the value is quoted
  // because hints are stored printed.
  EXPECT_EQ(note.hints.at("sound-name"), "'message-new-instant'");
  EXPECT_FALSE(note.hints.contains("suppress-sound"));

  // Someone else on the bus cannot fake the user's choice.
  GDBusConnection* impostor = new_connection();
  // Comes from a connection that does not own the notification name, so the service must not pass
  // it on.
  FakeNotificationServer::emit(impostor, "ActionInvoked", g_variant_new("(us)", note.id, "done"));
  settle();
  EXPECT_TRUE(received.empty());
  g_dbus_connection_close_sync(impostor, nullptr, nullptr);
  g_object_unref(impostor);

  // The listener gets the notification's action type and the action id, not the label.
  server.invoke_action(note.id, "snooze");
  ASSERT_TRUE(pump_until([&] { return !received.empty(); }));
  EXPECT_EQ(received, (std::vector<Json>{Json::parse(R"({"actionTypeId":"WATER_REMINDER","action":"snooze"})")}));

  // First an unknown id; then the NotificationClosed signal makes the service forget note.id, so
  // the later action on it reaches nobody and received still holds only snooze.
  server.invoke_action(note.id + 100, "done");  // not one of ours
  server.close(note.id);
  server.invoke_action(note.id, "done");  // closed: forgotten
  settle();
  EXPECT_EQ(received.size(), 1u);
}

TEST_F(NotificationServiceTest, SilentNotificationsAndOnesWithoutActions) {
  FakeNotificationServer server({"body", "actions"});
  register_reminder_actions();
  ASSERT_TRUE(notify({{"title", "🧍 Time to Stand Up"}, {"body", "Stretch"}, {"actionTypeId", "STAND_REMINDER"},
                      {"silent", true}})
                  .ok());
  ASSERT_TRUE(notify({{"title", "🎉 Welcome to Quorvil!"}, {"body", "You're all set!"}, {"silent", false}}).ok());
  ASSERT_EQ(server.shown.size(), 2u);
  // Silent sends suppress-sound true instead of a sound name, and a notification without
  // actionTypeId gets no actions.
  EXPECT_EQ(server.shown[0].hints.at("suppress-sound"), "true");
  EXPECT_FALSE(server.shown[0].hints.contains("sound-name"));
  EXPECT_TRUE(server.shown[1].actions.empty());

  // Actions still work on a silent notification.
  server.invoke_action(server.shown[0].id, "done");
  ASSERT_TRUE(pump_until([&] { return !received.empty(); }));
  EXPECT_EQ(received[0], Json::parse(R"({"actionTypeId":"STAND_REMINDER","action":"done"})"));
}

TEST_F(NotificationServiceTest, TheBackEndsOwnNotificationsAnswerOnlyTheBackEnd) {
  FakeNotificationServer server({"body", "actions", "sound"});
  register_reminder_actions();  // a page listens for actions too
  std::vector<std::string> picked;
  std::vector<bool> outcomes;
  // The fields are title, body, action pairs, a flag and a kind. This flag of true yields the
  // sound-name hint, false further down yields suppress-sound, and the empty kind makes it no
  // reminder.
  notifier->show({"💧 Time to Hydrate", "Drink", {{"done", "Done ✓"}, {"snooze", "Snooze 5m"}}, true, ""},
                 [&](const std::string& action) { picked.push_back(action); },
                 [&](bool shown) { outcomes.push_back(shown); });
  ASSERT_TRUE(pump_until([&] { return !outcomes.empty(); }));
  EXPECT_EQ(outcomes, std::vector<bool>{true});
  ASSERT_EQ(server.shown.size(), 1u);
  EXPECT_EQ(server.shown[0].actions, (std::vector<std::string>{"done", "Done ✓", "snooze", "Snooze 5m"}));
  EXPECT_EQ(server.shown[0].hints.at("sound-name"), "'message-new-instant'");

  // A page's notification shown afterwards keeps going to the page.
  ASSERT_TRUE(notify({{"title", "🧍 Time to Stand Up"}, {"body", "Stretch"}, {"actionTypeId", "STAND_REMINDER"},
                      {"silent", true}})
                  .ok());
  // Both notifications are answered at once, and each answer goes only to its owner: the back
  // end's callback sees done and the page sees only snooze.
  server.invoke_action(server.shown[0].id, "done");
  server.invoke_action(server.shown[1].id, "snooze");
  ASSERT_TRUE(pump_until([&] { return !picked.empty() && !received.empty(); }));
  // Settles before comparing, so that a second delivery would show up in the counts.
  settle();
  EXPECT_EQ(picked, std::vector<std::string>{"done"});
  EXPECT_EQ(received, (std::vector<Json>{Json::parse(R"({"actionTypeId":"STAND_REMINDER","action":"snooze"})")}));

  // A null action callback is accepted for a notification without actions.
  notifier->show({"Update Available", "Quorvil 9.0.0 is ready to install.", {}, false, ""}, nullptr,
                 [&](bool shown) { outcomes.push_back(shown); });
  ASSERT_TRUE(pump_until([&] { return outcomes.size() == 2; }));
  EXPECT_EQ(server.shown[2].hints.at("suppress-sound"), "true");
}

// The page's water reminder as the page sends it.
Json water_reminder() {
  return {{"title", "💧 Time to Hydrate"}, {"body", "Drink"}, {"actionTypeId", "WATER_REMINDER"}, {"silent", false}};
}

TEST_F(NotificationServiceTest, RemindersCarryTheirCategoryAndReplaceTheirKindsReminderStillOnScreen) {
  FakeNotificationServer server({"body", "actions"});
  register_reminder_actions();
  // The first water reminder is still on screen, so the second is sent with its id as replaces id.
  ASSERT_TRUE(notify(water_reminder()).ok());
  ASSERT_TRUE(notify(water_reminder()).ok());
  ASSERT_TRUE(notify({{"title", "🧍 Time to Stand Up"}, {"body", "Stretch"}, {"actionTypeId", "STAND_REMINDER"}}).ok());
  ASSERT_TRUE(notify({{"title", "🎉 Welcome to Quorvil!"}, {"body", "You're all set!"}}).ok());
  ASSERT_EQ(server.shown.size(), 4u);
  const guint32 water = server.shown[0].id;
  // Every page notification gets the desktop-entry hint and, with no keep-on-screen hook
  // installed, expiry -1 and no resident or urgency hint.
  for (const Shown& note : server.shown) {
    EXPECT_EQ(note.hints.at("desktop-entry"), "'com.quorvil.app'") << note.title;
    EXPECT_FALSE(note.hints.contains("resident")) << note.title;
    EXPECT_FALSE(note.hints.contains("urgency")) << note.title;
    EXPECT_EQ(note.expire_timeout, -1) << note.title;
  }
  EXPECT_EQ(server.shown[0].hints.at("category"), "'x-quorvil.reminder'");
  EXPECT_EQ(server.shown[0].replaces, 0u);
  EXPECT_EQ(server.shown[1].replaces, water) << "the second water reminder replaces the first";
  EXPECT_EQ(server.shown[2].hints.at("category"), "'x-quorvil.reminder'");
  EXPECT_EQ(server.shown[2].replaces, 0u) << "stand reminders have their own";
  EXPECT_FALSE(server.shown[3].hints.contains("category")) << "the welcome is no reminder";
  EXPECT_EQ(server.shown[3].replaces, 0u);

  // The back end's reminder of the same kind replaces the page's, and the
  // actions on it are the back end's from then on.
  std::vector<std::string> picked;
  bool shown = false;
  // Kind water puts the back end's reminder in the same slot as the page's water reminder.
  Notifier::Notification backend{"💧 Time to Hydrate", "Drink", {{"done", "Done ✓"}}, true, "water"};
  notifier->show(backend, [&](const std::string& action) { picked.push_back(action); }, [&](bool) { shown = true; });
  ASSERT_TRUE(pump_until([&] { return shown; }));
  EXPECT_EQ(server.shown.at(4).replaces, water);
  EXPECT_EQ(server.shown[4].hints.at("category"), "'x-quorvil.reminder'");
  // The action arrives on the id the page's reminder had, yet it reaches only the back end's
  // callback.
  server.invoke_action(water, "done");
  ASSERT_TRUE(pump_until([&] { return !picked.empty(); }));
  settle();
  EXPECT_TRUE(received.empty()) << "the page no longer hears about it";

  // Answered: the next water reminder stands alone; so after one is closed.
  ASSERT_TRUE(notify(water_reminder()).ok());
  // The answer freed the water slot, so this reminder is sent as new, with replaces 0.
  EXPECT_EQ(server.shown.at(5).replaces, 0u);
  // Closing it frees the slot again, without the app ever sending CloseNotification.
  server.close(server.shown[5].id);
  settle();
  ASSERT_TRUE(notify(water_reminder()).ok());
  EXPECT_EQ(server.shown.at(6).replaces, 0u);
  EXPECT_TRUE(server.closed_by_the_app.empty()) << "servers close what they do not keep";
}

// Reminders left unanswered are replaced in place all day, under one id; the
// one on screen still answers after hundreds of them (more than the service
// remembers notifications).
TEST_F(NotificationServiceTest, AReminderReplacedAllDayStillAnswers) {
  FakeNotificationServer server({"body", "actions"});
  register_reminder_actions();
  // Every call after the first replaces the same id, so the fake answers 41 each time and shown
  // ends up with 300 entries sharing that id.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(notify(water_reminder()).ok());
  const guint32 water = server.shown[0].id;
  EXPECT_EQ(server.shown.back().id, water);
  // Answering the one on screen still maps to WATER_REMINDER after 300 sends.
  server.invoke_action(water, "done");
  ASSERT_TRUE(pump_until([&] { return !received.empty(); }));
  EXPECT_EQ(received, (std::vector<Json>{Json::parse(R"({"actionTypeId":"WATER_REMINDER","action":"done"})")}));
}

TEST_F(NotificationServiceTest, KeptRemindersNeverExpireAndAreClosedOnceAnswered) {
  FakeNotificationServer server({"body", "actions", "persistence"});
  bool keep = true;
  // The hook is asked at each notify, so setting keep to false below affects only later reminders.
  notifier->keep_reminders_on_screen_when([&] { return keep; });
  register_reminder_actions();
  ASSERT_TRUE(notify(water_reminder()).ok());
  ASSERT_TRUE(notify({{"title", "🎉 Welcome to Quorvil!"}, {"body", "You're all set!"}}).ok());
  keep = false;  // the user turns it off: the next reminder comes and goes
  ASSERT_TRUE(notify({{"title", "🧍 Time to Stand Up"}, {"body", "Stretch"}, {"actionTypeId", "STAND_REMINDER"}}).ok());
  ASSERT_EQ(server.shown.size(), 3u);
  // A kept reminder carries resident true and expire timeout 0; the welcome and the later stand
  // reminder keep -1.
  EXPECT_EQ(server.shown[0].hints.at("resident"), "true");
  EXPECT_EQ(server.shown[0].expire_timeout, 0);
  EXPECT_FALSE(server.shown[1].hints.contains("resident")) << "only reminders are kept";
  EXPECT_EQ(server.shown[1].expire_timeout, -1);
  EXPECT_FALSE(server.shown[2].hints.contains("resident"));
  EXPECT_EQ(server.shown[2].expire_timeout, -1);

  // A resident notification stays after an action; the service takes it away.
  server.invoke_action(server.shown[0].id, "done");
  // The stand reminder was not kept, so answering it closes nothing, and only the water reminder's
  // id is closed.
  server.invoke_action(server.shown[2].id, "snooze");
  ASSERT_TRUE(pump_until([&] { return received.size() == 2 && !server.closed_by_the_app.empty(); }));
  settle();
  EXPECT_EQ(server.closed_by_the_app, std::vector<guint32>{server.shown[0].id});
  EXPECT_EQ(received[0], Json::parse(R"({"actionTypeId":"WATER_REMINDER","action":"done"})"));

  // The back end's reminders are kept the same way.
  keep = true;
  bool shown = false;
  // Kind stand, shown after the answered stand reminder was forgotten, so it is sent as new with
  // replaces 0.
  notifier->show({"🧍 Time to Stand Up", "Stretch", {{"done", "Done ✓"}}, true, "stand"}, [](const std::string&) {},
                 [&](bool) { shown = true; });
  ASSERT_TRUE(pump_until([&] { return shown; }));
  EXPECT_EQ(server.shown.at(3).hints.at("resident"), "true");
  EXPECT_EQ(server.shown[3].expire_timeout, 0);
  EXPECT_EQ(server.shown[3].replaces, 0u) << "the answered stand reminder was forgotten";
}

TEST_F(NotificationServiceTest, APagesReminderAnsweredOnceItsPageHasGoneOrStoppedListeningReachesTheBackEnd) {
  FakeNotificationServer server({"body", "actions"});
  std::vector<std::pair<std::string, std::string>> unheard;
  // Gets the kind and action of a page's reminder whose channel has gone or is no longer
  // registered.
  notifier->hand_unheard_reminder_actions_to(
      [&](const std::string& kind, const std::string& action) { unheard.emplace_back(kind, action); });
  register_reminder_actions();  // the page listens on channel 3
  ASSERT_TRUE(notify(water_reminder()).ok());
  ASSERT_TRUE(notify({{"title", "🧍 Time to Stand Up"}, {"body", "Stretch"}, {"actionTypeId", "STAND_REMINDER"}}).ok());
  // A third action type that is neither reminder kind, so its notification is not a reminder.
  ASSERT_TRUE(run("register_action_types",
                  {{"types", Json::parse(R"([{"id":"OTHER","actions":[{"id":"open","title":"Open"}]}])")}})
                  .ok());
  ASSERT_TRUE(notify({{"title", "Something else"}, {"body", "b"}, {"actionTypeId", "OTHER"}}).ok());

  // The page is released while its notifications stay on screen.
  gone_channels.insert(3);
  server.invoke_action(server.shown[0].id, "done");
  server.invoke_action(server.shown[1].id, "snooze");
  server.invoke_action(server.shown[2].id, "open");  // not a reminder: nobody acts on it
  ASSERT_TRUE(pump_until([&] { return unheard.size() == 2; }));
  settle();
  EXPECT_EQ(unheard, (std::vector<std::pair<std::string, std::string>>{{"water", "done"}, {"stand", "snooze"}}));
  EXPECT_TRUE(received.empty());

  // A new page listens: a page's reminder is the page's again, and the back end hears nothing.
  ASSERT_TRUE(run("register_listener", {{"event", "actionPerformed"}, {"handler", {{"__quorvil_channel__", 4}}}})
                  .ok());
  ASSERT_TRUE(notify(water_reminder()).ok());
  server.invoke_action(server.shown.back().id, "done");
  ASSERT_TRUE(pump_until([&] { return !received.empty(); }));
  settle();
  EXPECT_EQ(received, (std::vector<Json>{Json::parse(R"({"actionTypeId":"WATER_REMINDER","action":"done"})")}));
  EXPECT_EQ(unheard.size(), 2u);

  // That page stops handling reminders (the setup started over) but stays
  // loaded: an answer on its reminder is the back end's again.
  EXPECT_EQ(run("remove_listener", {{"channelId", "4"}}).error(), "invalid argument channelId");
  // Once channel 4 is removed, the page's reminder goes to the unheard handler even though the
  // channel is still alive.
  ASSERT_TRUE(run("remove_listener", {{"channelId", 4}}).ok());
  server.invoke_action(server.shown.back().id, "snooze");
  ASSERT_TRUE(pump_until([&] { return unheard.size() == 3; }));
  settle();
  EXPECT_EQ(unheard.back(), std::make_pair(std::string("water"), std::string("snooze")));
  EXPECT_EQ(received.size(), 1u);
}

TEST_F(NotificationServiceTest, AServerWithoutActionsRefusesActionTypes) {
  FakeNotificationServer server({"body"});
  auto answer = run("register_action_types",
                    {{"types", Json::parse(R"([{"id":"WATER_REMINDER","actions":[{"id":"done","title":"Done ✓"}]}])")}});
  // Registering the types fails, yet a notification naming the type is still shown, only without
  // actions.
  EXPECT_NE(answer.error().find("server does not support actions"), std::string::npos) << answer.error();
  ASSERT_TRUE(notify({{"title", "💧 Time to Hydrate"}, {"body", "b"}, {"actionTypeId", "WATER_REMINDER"}}).ok());
  EXPECT_TRUE(server.shown.at(0).actions.empty()) << "shown, without actions";
}

TEST_F(NotificationServiceTest, BadAndUnsupportedCalls) {
  // cancel and get_pending are refused outright; listeners accept only the actionPerformed event
  // and a handler object that names a channel.
  EXPECT_EQ(run("cancel", {{"notifications", Json::array()}}).error(), "plugin:notification|cancel is not supported");
  EXPECT_EQ(run("get_pending").error(), "plugin:notification|get_pending is not supported");
  EXPECT_EQ(run("register_listener", {{"event", "notification"}, {"handler", {{"__quorvil_channel__", 1}}}}).error(),
            "unknown notification event: notification");
  EXPECT_EQ(run("register_listener", {{"event", "actionPerformed"}, {"handler", 5}}).error(),
            "invalid argument handler: expected a channel");
  // Missing fields are reported by name: title in the notify options, actions in each action type.
  EXPECT_EQ(run("notify", {{"options", {{"body", "no title"}}}}).error(), "missing required argument title");
  EXPECT_EQ(run("register_action_types", {{"types", {{{"id", "X"}}}}}).error(), "missing required argument actions");
}

// The notification settings open through the desktop's program, run with an
// argument vector; without either program the failure says so.
TEST(DesktopLauncher, OpensTheDesktopsNotificationSettings) {
  TemporaryFolder folder;
  auto program = folder.path() / "gnome-control-center";
  write_text(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"${0%/*}/arguments\"\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // PATH is the folder alone, so this script is the only program that can be found.
  setenv("PATH", folder.path().c_str(), 1);
  setenv("XDG_CURRENT_DESKTOP", "KDE", 1);  // KDE first, but only GNOME's program is there
  auto launcher = services::make_desktop_launcher();

  std::optional<std::optional<std::string>> outcome;
  launcher->open_notification_settings([&](std::optional<std::string> error) { outcome = error; });
  // The callback has already run when open_notification_settings returns; no error means the
  // program was started, not that it has finished.
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, std::nullopt);
  // The script runs on its own, so the test waits first for the file and then for its full
  // contents: the single argument notifications.
  EXPECT_TRUE(pump_until([&] { return std::filesystem::exists(folder.path() / "arguments"); }));
  EXPECT_TRUE(pump_until([&] { return read_text(folder.path() / "arguments") == "notifications\n"; }));

  // With the script gone, neither program is on PATH, so the second call reports an error naming
  // both.
  std::filesystem::remove(program);
  outcome.reset();
  launcher->open_notification_settings([&](std::optional<std::string> error) { outcome = error; });
  // PATH is restored before the assertions, so a failure does not leave it pointing at the folder.
  setenv("PATH", saved_path.c_str(), 1);
  ASSERT_TRUE(outcome.has_value() && outcome->has_value());
  EXPECT_NE((*outcome)->find("neither GNOME's gnome-control-center nor KDE's systemsettings"), std::string::npos);
}

}  // namespace
}  // namespace quorvil::testing
