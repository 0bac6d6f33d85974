// The logind suspend watch against a private bus: a PrepareForSleep(false)
// from the owner of org.freedesktop.login1 reaches the callback; going to
// sleep, other senders and a missing bus do nothing.

#include "platform/linux/suspend_watch.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "glib_test_loop.hpp"
#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>

namespace quorvil::linux_shell {
namespace {

using testing_support::PrivateBus;

// Runs the default main context until `done`, giving up after `rounds`
// rounds (each waits a millisecond for the bus when there is nothing to do).
bool spin_until(const std::function<bool()>& done, int rounds = 5000) {
  for (int i = 0; i < rounds && !done(); ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (!done()) g_usleep(1000);
  }
  return done();
}

GDBusConnection* connect(const std::string& address) {
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  return g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
}

void emit_prepare_for_sleep(GDBusConnection* connection, bool going_to_sleep) {
  g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/login1",
                                "org.freedesktop.login1.Manager", "PrepareForSleep",
                                g_variant_new("(b)", going_to_sleep), nullptr);
  g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

TEST(SuspendWatch, AResumeFromLogindReachesTheCallbackAndNothingElseDoes) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "cannot start dbus-daemon";
  int resumes = 0;
  SuspendWatch watch([&] { ++resumes; }, bus.address());
  ASSERT_TRUE(spin_until([&] { return watch.subscribed(); }));

  // Someone who is not logind says the same: ignored.
  GDBusConnection* impostor = connect(bus.address());
  ASSERT_NE(impostor, nullptr);
  emit_prepare_for_sleep(impostor, false);

  GDBusConnection* logind = connect(bus.address());
  ASSERT_NE(logind, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      logind, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 0u), nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
  // Let the name owner change reach the watch's connection.
  spin_until([] { return false; }, 50);

  emit_prepare_for_sleep(logind, true);   // going to sleep: nothing yet
  emit_prepare_for_sleep(logind, false);  // resumed
  ASSERT_TRUE(spin_until([&] { return resumes > 0; }));
  spin_until([] { return false; }, 50);
  EXPECT_EQ(resumes, 1);

  g_object_unref(impostor);
  g_object_unref(logind);
}

TEST(SuspendWatch, NoBusMeansNoWatchAndNoFailure) {
  int resumes = 0;
  {
    SuspendWatch watch([&] { ++resumes; }, "unix:path=/nonexistent/quorvil-test-bus");
    spin_until([] { return false; }, 50);
    EXPECT_FALSE(watch.subscribed());
  }
  // Destroyed while its connection attempt may still be under way.
  {
    SuspendWatch watch([&] { ++resumes; }, "unix:path=/nonexistent/quorvil-test-bus");
  }
  spin_until([] { return false; }, 50);
  EXPECT_EQ(resumes, 0);
}

}  // namespace
}  // namespace quorvil::linux_shell
