// Kills a process that is saving settings, writing the login item or
// replacing the install folder with SIGKILL at random moments, and checks
// after every kill that the file on disk is one of the states that process
// wrote (never a torn one) and that the next start cleans up after it.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "crash_rounds.hpp"
#include "test_support.hpp"
#include "updater/bundle.hpp"

namespace quorvil {
namespace {

namespace fs = std::filesystem;
using updater::test::read_text;
using updater::test::write_text;

class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "quorvil-crash-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The driver running with its standard output on a pipe.
class Driver {
 public:
  explicit Driver(std::vector<std::string> args) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(pipe_ends[1], STDOUT_FILENO);
      ::close(pipe_ends[0]);
      ::close(pipe_ends[1]);
      std::vector<char*> argv{const_cast<char*>(QUORVIL_CRASH_DRIVER)};
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(QUORVIL_CRASH_DRIVER, argv.data());
      ::_exit(127);
    }
    ::close(pipe_ends[1]);
    out_ = ::fdopen(pipe_ends[0], "r");
  }
  ~Driver() {
    if (pid_ > 0) kill();
    if (out_) std::fclose(out_);
  }

  // The next round the driver reports done, or nothing when it has ended.
  std::optional<long> next_round() {
    long round = 0;
    if (std::fscanf(out_, "%ld", &round) != 1) return std::nullopt;
    return round;
  }

  // SIGKILL, then reads what the driver reported before it died: answers the
  // last round it finished (or `last_read` when it reported nothing more).
  long kill_and_drain(long last_read) {
    EXPECT_TRUE(kill());
    while (auto round = next_round()) last_read = *round;
    return last_read;
  }

  // SIGKILL, then reap; answers whether the kill is what ended it.
  bool kill() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
};

// Output of a driver run to its end (the "next start" commands).
std::string run_to_end(std::vector<std::string> args, int* status) {
  TemporaryFolder scratch;
  fs::path out = scratch.path() / "out";
  pid_t child = ::fork();
  if (child == 0) {
    std::freopen(out.c_str(), "w", stdout);
    std::vector<char*> argv{const_cast<char*>(QUORVIL_CRASH_DRIVER)};
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(QUORVIL_CRASH_DRIVER, argv.data());
    ::_exit(127);
  }
  ::waitpid(child, status, 0);
  return read_text(out);
}

// Lets the driver get a random way into its next round before the kill:
// some rounds reported, then a short busy wait of random length.
void let_it_run(Driver& driver, std::mt19937& random, long& last_round) {
  int rounds = std::uniform_int_distribution<int>(1, 3)(random);
  for (int i = 0; i < rounds; ++i) {
    auto round = driver.next_round();
    ASSERT_TRUE(round) << "the driver stopped on its own";
    last_round = *round;
  }
  volatile unsigned spin = std::uniform_int_distribution<unsigned>(0, 400000)(random);
  while (spin > 0) spin = spin - 1;
}

std::vector<std::string> temporaries(const fs::path& folder, const std::string& name) {
  std::vector<std::string> found;
  if (!fs::exists(folder)) return found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string file = entry.path().filename().string();
    if (file.starts_with(name + ".tmp-")) found.push_back(file);
  }
  return found;
}

std::mt19937 seeded_random() {
  unsigned seed = std::random_device()();
  std::printf("random seed %u\n", seed);
  std::fflush(stdout);  // before any fork, so no child writes it again
  return std::mt19937(seed);
}

// Each part kills at least `least` times and stops after `most` kills or once
// its share of the run (about a minute for all three) is used up, whichever
// comes first; a slow disk then means fewer kills, never a failure.
class KillBudget {
 public:
  KillBudget(int least, int most, std::chrono::seconds share)
      : least_(least), most_(most), end_(std::chrono::steady_clock::now() + share) {}
  bool another() {
    ++kills_;
    return kills_ <= least_ || (kills_ <= most_ && std::chrono::steady_clock::now() < end_);
  }
  int kills() const { return kills_ - 1; }

 private:
  int least_;
  int most_;
  std::chrono::steady_clock::time_point end_;
  int kills_ = 0;
};

TEST(CrashConsistency, KilledSettingsSavesLeaveASavedStateAndNoTemporaryFile) {
  TemporaryFolder folder;
  auto random = seeded_random();
  const fs::path file = folder.path() / "settings.json";
  long saves = 0;
  int torn_writes_seen = 0;
  KillBudget budget(20, 300, std::chrono::seconds(25));
  for (int kill_number = 0; budget.another(); ++kill_number) {
    long acknowledged = 0;
    {
      Driver driver({"settings", folder.path().string()});
      let_it_run(driver, random, acknowledged);
      ASSERT_FALSE(HasFatalFailure());
      acknowledged = driver.kill_and_drain(acknowledged);
    }
    saves = acknowledged;
    Json on_disk = Json::parse(read_text(file));  // must parse: never a torn file
    long round = on_disk.value("round", -1L);
    ASSERT_TRUE(round == acknowledged || round == acknowledged + 1)
        << "kill " << kill_number << ": file has round " << round << ", last reported " << acknowledged;
    EXPECT_EQ(on_disk, crash::settings_state(round));
    torn_writes_seen += !temporaries(folder.path(), "settings.json").empty();

    int status = 0;
    std::string opened = run_to_end({"open-settings", folder.path().string()}, &status);
    ASSERT_EQ(status, 0) << opened;
    EXPECT_EQ(Json::parse(opened.substr(0, opened.find('\n'))), on_disk);
    EXPECT_EQ(temporaries(folder.path(), "settings.json"), std::vector<std::string>{})
        << "after kill " << kill_number;
  }
  std::printf("settings: %d kills, %ld saves in all; %d kills left a temporary file for the next start to remove\n",
              budget.kills(), saves, torn_writes_seen);
}

TEST(CrashConsistency, KilledLoginItemWritesLeaveAWholeEntryOrNoneAndNoTemporaryFile) {
  TemporaryFolder folder;
  auto random = seeded_random();
  const fs::path program = folder.path() / "Quorvia";
  write_text(program, "#!/bin/sh\n");
  const fs::path entry = folder.path() / "autostart" / "Quorvil.desktop";
  auto state_after = [&](long round) -> std::optional<std::string> {
    if (round == 0 || !crash::login_item_wanted(round)) return std::nullopt;
    return crash::login_item(folder.path(), program, round).contents();
  };
  KillBudget budget(20, 300, std::chrono::seconds(15));
  long writes = 0;
  for (int kill_number = 0; budget.another(); ++kill_number) {
    long acknowledged = 0;
    {
      Driver driver({"autostart", folder.path().string(), program.string()});
      let_it_run(driver, random, acknowledged);
      ASSERT_FALSE(HasFatalFailure());
      acknowledged = driver.kill_and_drain(acknowledged);
    }
    writes += acknowledged;
    std::optional<std::string> on_disk;
    if (fs::exists(entry)) on_disk = read_text(entry);
    EXPECT_TRUE(on_disk == state_after(acknowledged) || on_disk == state_after(acknowledged + 1))
        << "kill " << kill_number << " after round " << acknowledged << ": "
        << (on_disk ? *on_disk : std::string("(no file)"));

    int status = 0;
    run_to_end({"open-autostart", folder.path().string()}, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(temporaries(folder.path() / "autostart", "Quorvil.desktop"), std::vector<std::string>{});
  }
  std::printf("login item: %d kills, %ld writes and removals in all\n", budget.kills(), writes);
}

TEST(CrashConsistency, AKilledBundleReplacementLeavesAWholeBundle) {
  TemporaryFolder folder;
  auto random = seeded_random();
  const fs::path bundle = folder.path() / "quorvil";
  std::vector<std::string> archives;
  for (std::string version : {"1.0.1", "1.0.2"}) {
    fs::path archive = folder.path().parent_path() / (folder.path().filename().string() + "-" + version + ".tar.gz");
    auto bytes = updater::test::make_tar_gz(updater::test::bundle_entries("quorvil", version));
    std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
    archives.push_back(archive.string());
  }
  updater::test::make_installed_bundle(bundle, "1.0.0");

  int missing = 0;
  int leftovers = 0;
  KillBudget budget(10, 200, std::chrono::seconds(20));
  long installs = 0;
  for (int kill_number = 0; budget.another(); ++kill_number) {
    long acknowledged = 0;
    {
      std::vector<std::string> args{"bundle", folder.path().string()};
      args.insert(args.end(), archives.begin(), archives.end());
      Driver driver(args);
      let_it_run(driver, random, acknowledged);
      ASSERT_FALSE(HasFatalFailure());
      acknowledged = driver.kill_and_drain(acknowledged);
    }
    installs += acknowledged;
    // The next start: the install folder must be a whole bundle of one version.
    std::error_code error;
    if (!fs::exists(bundle / updater::kBundleMarkerName, error)) {
      ++missing;
      ADD_FAILURE() << "kill " << kill_number << ": no bundle at " << bundle;
      fs::remove_all(bundle, error);
      updater::test::make_installed_bundle(bundle, "1.0.0");
      continue;
    }
    std::string version = read_text(bundle / "share" / "quorvil" / "version.txt");
    EXPECT_TRUE(version == "1.0.0" || version == "1.0.1" || version == "1.0.2") << version;
    EXPECT_EQ(read_text(bundle / "bin" / "Quorvia"), "#!/bin/sh\necho " + version + "\n") << "kill " << kill_number;
  }
  for (const auto& item : fs::directory_iterator(folder.path())) {
    leftovers += item.path().filename().string().starts_with(".quorvil-update-");
  }
  for (const auto& archive : archives) fs::remove(archive);
  // Each install clears what the kill before it left, so they never pile up.
  EXPECT_LE(leftovers, 1);
  std::printf("bundle: %d kills, %ld installs in all; %d kills left no bundle; %d .quorvil-update-* "
              "folders left beside it\n",
              budget.kills(), installs, missing, leftovers);
}

}  // namespace
}  // namespace quorvil
