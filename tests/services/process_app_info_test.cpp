/*
 * Checks the app info and process services through a router. The fixture builds each context with
 * a fixed identity and a shutdown callback. That callback only counts its calls and keeps the
 * final step it is given, so a test can run that step itself. The restart test runs the step in a
 * forked child, because the step replaces the running process.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "bridge/router.hpp"
#include "services/app_info_service.hpp"
#include "services/process_service.hpp"
#include "test_support.hpp"

namespace quorvil::testing {
namespace {

struct ServiceFixture {
  bridge::Router router;
  bridge::ResourceTable resources;
  ManualRuntime runtime;
  ManualMainThread main_thread;
  AppConfig config;
  std::function<void()> then;
  int shut_downs = 0;

  // Each call overwrites the identity, and the shutdown callback captures this fixture, so the
  // fixture must outlive the registered service.
  ServiceContext context(std::filesystem::path executable) {
    config.identity = {"Quorvil", "2.1.10", "com.quorvil.app", "Quorvil", "A Productivity App", "Quorvia"};
    return ServiceContext{router, resources, runtime, main_thread, config, std::move(executable),
                          [this](std::function<void()> last) {
                            ++shut_downs;
                            then = std::move(last);
                          }};
  }
};

TEST(AppInfoService, AnswersTheIdentity) {
  ServiceFixture f;
  auto ctx = f.context("/bin/true");
  services::register_app_info_service(ctx);
  EXPECT_EQ(call(f.router, "plugin:app|name").value(), "Quorvil");
  EXPECT_EQ(call(f.router, "plugin:app|version").value(), "2.1.10");
  EXPECT_EQ(call(f.router, "plugin:app|identifier").value(), "com.quorvil.app");
  EXPECT_TRUE(call(f.router, "plugin:app|bundle_type").ok());
  EXPECT_TRUE(call(f.router, "plugin:app|shell_version").value().is_string());
  EXPECT_EQ(call(f.router, "plugin:app|register_listener", {{"event", "back"}}).error(),
            "plugin:app|register_listener is not supported");
}

TEST(ProcessService, RestartShutsDownThenReplacesTheProcess) {
  ServiceFixture f;
  auto ctx = f.context("/bin/true");
  services::register_process_service(ctx);
  auto answer = call(f.router, "plugin:process|restart");
  // Restart hands shutdown a final step instead of answering; the answer stays open because the
  // process that would receive it gets replaced.
  EXPECT_FALSE(answer.answered()) << "a restart does not answer: the process is replaced";
  ASSERT_EQ(f.shut_downs, 1);
  ASSERT_TRUE(f.then);

  // The last step really replaces the process: run it in a child.
  pid_t child = fork();
  // Only the child runs the step. Exit status 0 comes from /bin/true taking its place, while 55
  // would show the exec never happened.
  if (child == 0) {
    f.then();
    _exit(55);  // not reached when the exec works
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "/bin/true ran in place of the child";

  EXPECT_EQ(call(f.router, "plugin:process|exit").error(), "plugin:process|exit is not supported");
}

TEST(ProcessService, AMissingExecutableIsRejectedAndTheAppKeepsRunning) {
  ServiceFixture f;
  auto ctx = f.context("/no/such/Quorvia");
  services::register_process_service(ctx);
  auto answer = call(f.router, "plugin:process|restart");
  // The executable is checked before shutdown is asked for, so a path that cannot run yields an
  // error and shutdown is never called.
  EXPECT_EQ(answer.error(), "cannot restart: the executable /no/such/Quorvia cannot be run");
  EXPECT_EQ(f.shut_downs, 0);

  pid_t child = fork();
  // restart_action is run directly, as it would be after a shutdown. When its exec fails it is
  // expected to end the child with status 101 rather than return into the test.
  if (child == 0) services::restart_action("/no/such/Quorvia")();
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 101) << "an exec that fails after shut-down exits with the failure status";
}

}  // namespace
}  // namespace quorvil::testing
