/*
 * Tests the login-item code. It covers the exact launchd property list and XDG desktop entry,
 * their escaping as read back by real parsers, and LoginItem's enable, disable and status against
 * a temporary home folder. LoginItemTest points HOME at that folder, clears XDG_CONFIG_HOME and
 * sets the umask to 022, then restores all three, so file locations and modes are predictable.
 * FaultyFileSystem injects write and remove failures. AutostartService is driven through a bridge
 * Router on a ManualRuntime, so its answers arrive only when the runtime runs.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "bridge/router.hpp"
#include "faulty_file_system.hpp"
#include "services/autostart.hpp"
#include "services/autostart_service.hpp"
#include "test_support.hpp"

namespace quorvil::testing {
namespace {

using services::LoginItem;

const std::vector<std::string> kFlags = {"--flag1", "--flag2"};

// The expected text has no newline after </plist>, eleven newlines in all. Each argument is its
// own <string> inside the one-line array, after the program path.
TEST(LaunchAgentPlist, IsTheTwelveLinesByteForByte) {
  EXPECT_EQ(services::launch_agent_plist("Quorvil", "/Applications/Quorvil.app/Contents/MacOS/Quorvia", kFlags),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n"
            "  <dict>\n"
            "  <key>Label</key>\n"
            "  <string>Quorvil</string>\n"
            "  <key>ProgramArguments</key>\n"
            "  <array><string>/Applications/Quorvil.app/Contents/MacOS/Quorvia</string>"
            "<string>--flag1</string><string>--flag2</string></array>\n"
            "  <key>RunAtLoad</key>\n"
            "  <true/>\n"
            "  </dict>\n"
            "</plist>");
}

// Reads a property list back with Python's plistlib, a real XML parser, and
// prints its ProgramArguments one per line.
std::string program_arguments_read_back(const std::string& plist) {
  TemporaryFolder folder;
  write_text(folder.path() / "agent.plist", plist);
  // The Python prints the Label, then each argument, joined by newlines with none at the end; the
  // file path goes in as sys.argv[1].
  std::string command = "python3 -c 'import plistlib,sys; d=plistlib.load(open(sys.argv[1],\"rb\")); "
                        "sys.stdout.write(d[\"Label\"] + \"\\n\" + \"\\n\".join(d[\"ProgramArguments\"]))' " +
                        (folder.path() / "agent.plist").string();
  std::string out;
  // If popen fails the result stays empty, so the comparing test fails on a mismatch instead of
  // reading a bad pipe.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[1024];
    std::size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, count);
    pclose(pipe);
  }
  return out;
}

TEST(LaunchAgentPlist, EscapesMarkupInNamePathAndArguments) {
  // The path holds all five XML special characters. Each must be written as its entity, and
  // plistlib turning them back into the exact name and path shows the escaping reverses cleanly.
  std::string path = "/Users/A&B/<Apps>/\"Q\" 'v'.app/Contents/MacOS/Quorvia";
  std::string plist = services::launch_agent_plist("Q&A", path, kFlags);
  EXPECT_NE(plist.find("<string>/Users/A&amp;B/&lt;Apps&gt;/&quot;Q&quot; &apos;v&apos;.app/Contents/MacOS/"
                       "Quorvia</string>"),
            std::string::npos)
      << plist;
  // Escaping adds no lines: there are still eleven newlines and none at the end.
  EXPECT_EQ(std::count(plist.begin(), plist.end(), '\n'), 11);
  EXPECT_NE(plist.back(), '\n');
  EXPECT_EQ(program_arguments_read_back(plist), "Q&A\n" + path + "\n--flag1\n--flag2");
}

TEST(AutostartDesktopEntry, QuotesThePathAsTheDesktopEntryRulesSay) {
  std::string path = "/home/jo/My Apps/\"Q\" $1 `x` 100%\\bin/Quorvia";
  std::string entry = services::autostart_desktop_entry("Quorvil", path, kFlags);
  EXPECT_EQ(entry,
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=Quorvil\n"
            "Exec=\"/home/jo/My Apps/\\\\\"Q\\\\\" \\\\$1 \\\\`x\\\\` 100%%\\\\\\\\bin/Quorvia\" --flag1 --flag2\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");

  // Read back the way a desktop does: key-file unescaping, then the quoting
  // rules (a subset of the shell's), then the %% field code.
  GKeyFile* file = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_data(file, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr));
  gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  ASSERT_NE(exec, nullptr);
  gchar** argv = nullptr;
  // g_shell_parse_argv stands in for the desktop's quoting rules and must yield exactly the
  // program and the two flags.
  ASSERT_TRUE(g_shell_parse_argv(exec, nullptr, &argv, nullptr)) << exec;
  ASSERT_EQ(g_strv_length(argv), 3u);
  std::string program = argv[0];
  // The doubled % field code is the one thing parsing leaves, so turning it back into a single %
  // recovers the path.
  program.replace(program.find("%%"), 2, "%");
  EXPECT_EQ(program, path);
  EXPECT_STREQ(argv[1], "--flag1");
  EXPECT_STREQ(argv[2], "--flag2");
  g_strfreev(argv);
  g_free(exec);
  g_key_file_free(file);
}

TEST(AutostartDesktopEntry, PlainArgumentsStayUnquoted) {
  // Plain arguments go in bare, while a space or an empty string forces quotes. With the second
  // argument true, the program is quoted even when it is plain.
  EXPECT_EQ(services::desktop_exec_argument("--flag1", false), "--flag1");
  EXPECT_EQ(services::desktop_exec_argument("a b", false), "\"a b\"");
  EXPECT_EQ(services::desktop_exec_argument("", false), "\"\"");
  EXPECT_EQ(services::desktop_exec_argument("/usr/bin/q", true), "\"/usr/bin/q\"");
}

// Runs each test in its own home folder, with the XDG variables cleared.
class LoginItemTest : public ::testing::Test {
 protected:
  // Saves HOME, XDG_CONFIG_HOME and the umask, then creates a stub program under home/bin for the
  // items to point at, because enable refuses a path that does not exist.
  void SetUp() override {
    saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    saved_config_ = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    // A fixed 022 umask makes the modes checked below, 0644 for files and 0755 for folders,
    // independent of the caller's setting.
    saved_umask_ = umask(022);
    program = home.path() / "bin" / "Quorvia";
    std::filesystem::create_directories(program.parent_path());
    write_text(program, "#!/bin/sh\n");
  }
  void TearDown() override {
    setenv("HOME", saved_home_.c_str(), 1);
    if (saved_config_.empty()) {
      unsetenv("XDG_CONFIG_HOME");
    } else {
      setenv("XDG_CONFIG_HOME", saved_config_.c_str(), 1);
    }
    umask(saved_umask_);
  }

  static mode_t mode_of(const std::filesystem::path& path) {
    struct stat info{};
    stat(path.c_str(), &info);
    // Masks st_mode down to the permission, setuid, setgid and sticky bits, so the tests compare
    // bare octal modes.
    return info.st_mode & 07777;
  }

  TemporaryFolder home;
  std::filesystem::path program;

 private:
  std::string saved_home_, saved_config_;
  mode_t saved_umask_ = 022;
};

TEST_F(LoginItemTest, EnableDisableAndStatusOfTheAutostartEntry) {
  auto item = LoginItem::for_this_platform("Quorvil", program, kFlags);
  // With XDG_CONFIG_HOME unset, the entry lives under ~/.config/autostart, named after the item.
  auto entry = home.path() / ".config" / "autostart" / "Quorvil.desktop";
  EXPECT_EQ(item.file(), entry);
  // is_enabled returns a variant, and std::get<bool> throws if it holds another alternative, so
  // the test fails loudly on an error.
  EXPECT_EQ(std::get<bool>(item.is_enabled()), false);

  ASSERT_EQ(item.enable(), std::nullopt);
  EXPECT_EQ(std::get<bool>(item.is_enabled()), true);
  EXPECT_EQ(read_text(entry), services::autostart_desktop_entry("Quorvil", program, kFlags));
  EXPECT_EQ(mode_of(entry), 0644u) << "0666 reduced by the umask";
  // The missing ~/.config is created 0700, while autostart inside it gets 0755.
  EXPECT_EQ(mode_of(home.path() / ".config"), 0700u);
  EXPECT_EQ(mode_of(home.path() / ".config" / "autostart"), 0755u);
  ASSERT_EQ(item.enable(), std::nullopt) << "enabling twice is fine";

  ASSERT_EQ(item.disable(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(std::get<bool>(item.is_enabled()), false);
  EXPECT_EQ(item.disable(), std::nullopt) << "disabling when there is no entry does nothing";
}

TEST_F(LoginItemTest, HonoursXdgConfigHome) {
  auto config = home.path() / "elsewhere";
  // An absolute XDG_CONFIG_HOME replaces ~/.config as the base for the autostart folder.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  auto item = LoginItem::for_this_platform("Quorvil", program, kFlags);
  ASSERT_EQ(item.enable(), std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(config / "autostart" / "Quorvil.desktop"));

  setenv("XDG_CONFIG_HOME", "relative/path", 1);  // not absolute: ignored, as XDG says
  // The item was created while the variable was absolute, yet file() now gives the ~/.config path,
  // so the variable is read again at each call.
  EXPECT_EQ(item.file(), home.path() / ".config" / "autostart" / "Quorvil.desktop");
}

TEST_F(LoginItemTest, ProgramPathErrors) {
  auto missing = home.path() / "nowhere" / "Quorvia";
  // Each refusal is the text returned by enable, and it names the path it rejected.
  EXPECT_EQ(LoginItem::for_this_platform("Quorvil", missing, kFlags).enable(),
            "app path doesn't exist: " + missing.string());

  // From the home folder, bin/Quorvia names an existing file, so the refusal is about the path not
  // being absolute rather than missing.
  std::filesystem::current_path(home.path());
  EXPECT_EQ(LoginItem::for_this_platform("Quorvil", "bin/Quorvia", kFlags).enable(),
            "app path is not absolute: bin/Quorvia");

  // Paths a desktop would not start from the entry: refused, not written.
  struct Case {
    const char* folder;
    const char* why;
  };
  // Each case is a real folder holding a real program, so only the text of the path causes the
  // refusal.
  const Case unusable[] = {
      {"100%", "it holds a \"%\""},
      {"caf\xE9", "it is not UTF-8 text"},          // Latin-1
      {"\xC0\xAF", "it is not UTF-8 text"},         // an overlong "/"
      {"\xED\xA0\x80", "it is not UTF-8 text"},     // a surrogate
      {"cut \xE2\x82", "it is not UTF-8 text"},      // cut short
  };
  for (const auto& c : unusable) {
    auto odd = home.path() / c.folder / "Quorvia";
    std::filesystem::create_directories(odd.parent_path());
    write_text(odd, "#!/bin/sh\n");
    EXPECT_EQ(LoginItem::for_this_platform("Quorvil", odd, kFlags).enable(),
              std::string("app path cannot be started from an autostart entry, as ") + c.why +
                  "; move Quorvil to another folder: " + odd.string());
  }
  // None of the refusals above created ~/.config.
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".config"));

  // UTF-8 text of every length is fine.
  auto accented = home.path() / "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x92\xA7" / "Quorvia";
  std::filesystem::create_directories(accented.parent_path());
  write_text(accented, "#!/bin/sh\n");
  EXPECT_EQ(LoginItem::for_this_platform("Quorvil", accented, kFlags).enable(), std::nullopt);
}

TEST_F(LoginItemTest, LaunchAgentCreatesOnlyTheLastFolder) {
  auto agents = home.path() / "Library" / "LaunchAgents";
  // The lambda supplies the target folder directly, in place of the usual lookup.
  LoginItem item(services::system_file_system(), LoginItem::Kind::launch_agent, "Quorvil", program, kFlags,
                 [&] { return agents; });
  auto error = item.enable();
  ASSERT_TRUE(error.has_value()) << "Library does not exist, so nothing is made";
  EXPECT_NE(error->find("cannot create the folder"), std::string::npos) << *error;
  EXPECT_FALSE(std::filesystem::exists(home.path() / "Library"));

  // Once ~/Library exists, enable makes only LaunchAgents, at 0755, and writes the plist at 0644
  // with the exact text launch_agent_plist gives.
  std::filesystem::create_directory(home.path() / "Library");
  ASSERT_EQ(item.enable(), std::nullopt);
  EXPECT_EQ(mode_of(agents), 0755u);
  EXPECT_EQ(mode_of(agents / "Quorvil.plist"), 0644u);
  EXPECT_EQ(read_text(agents / "Quorvil.plist"), services::launch_agent_plist("Quorvil", program, kFlags));
}

TEST_F(LoginItemTest, AFailedWriteLeavesTheOldEntry) {
  FaultyFileSystem files;
  auto folder = home.path() / "autostart";
  std::filesystem::create_directories(folder);
  write_text(folder / "Quorvil.desktop", "old entry");
  LoginItem item(files, LoginItem::Kind::xdg_autostart, "Quorvil", program, kFlags, [&] { return folder; });
  // The write fails with no space on the device. The old entry keeps its text, and the folder
  // still holds only that one file.
  files.fault = FaultyFileSystem::Fault::write;
  files.error = std::errc::no_space_on_device;
  EXPECT_TRUE(item.enable().has_value());
  EXPECT_EQ(read_text(folder / "Quorvil.desktop"), "old entry");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

  // A failing remove makes disable return an error that mentions "cannot remove".
  files.fault = FaultyFileSystem::Fault::remove;
  files.error = std::errc::permission_denied;
  auto error = item.disable();
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("cannot remove"), std::string::npos);
}

TEST_F(LoginItemTest, ServiceAnswersThroughTheRouter) {
  ManualRuntime runtime;
  bridge::Router router;
  auto item = std::make_shared<LoginItem>(LoginItem::for_this_platform("Quorvil", program, kFlags));
  auto service = std::make_shared<services::AutostartService>(item, runtime);
  router.add_plugin("autostart", [service](bridge::Invocation call) { service->handle(std::move(call)); });
  // Each operation goes to the router as "plugin:autostart|op". The answer must still be pending
  // until run_all runs the queued file work.
  auto run = [&](const std::string& op) {
    auto answer = call(router, "plugin:autostart|" + op);
    EXPECT_FALSE(answer.answered()) << "file work runs on the runtime";
    runtime.run_all();
    return answer;
  };
  // is_enabled answers with a JSON bool, while enable and disable answer null.
  EXPECT_EQ(run("is_enabled").value(), false);
  EXPECT_TRUE(run("enable").value().is_null());
  EXPECT_EQ(run("is_enabled").value(), true);
  EXPECT_TRUE(run("disable").value().is_null());
  EXPECT_EQ(run("is_enabled").value(), false);
  // An unknown operation is refused with an error naming the full command, without the runtime
  // being run.
  EXPECT_EQ(call(router, "plugin:autostart|toggle").error(), "plugin:autostart|toggle is not supported");

}

TEST_F(LoginItemTest, ExecutablePathIsResolvedThroughLinks) {
  auto link = home.path() / "link-to-quorvia";
  std::filesystem::create_symlink(program, link);
  // A symbolic link resolves to the canonical path of its target.
  EXPECT_EQ(services::resolve_executable(link), std::filesystem::canonical(program));
  // A missing path throws std::runtime_error instead of returning a path.
  EXPECT_THROW(services::resolve_executable(home.path() / "missing"), std::runtime_error);
  EXPECT_TRUE(services::resolve_executable("").is_absolute()) << "empty: the running process's own";
}

}  // namespace
}  // namespace quorvil::testing
