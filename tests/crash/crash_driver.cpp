// A small program that does what the app does to its files, over and over,
// so a test can kill it with SIGKILL at any moment. It links the real store,
// login item and bundle installation code.
//
//   crash_driver settings FOLDER          saves FOLDER/settings.json in a loop
//   crash_driver autostart FOLDER PROGRAM  enables and disables the login item
//   crash_driver bundle FOLDER ARCHIVE...  installs the archives in turn into FOLDER/quorvil
//   crash_driver open-settings FOLDER      opens the store once (a start) and prints it
//   crash_driver open-autostart FOLDER     asks the login item once (a start)
//
// Each loop writes one line with the round's number to standard output once
// the round's change is complete on disk.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

#include "crash_rounds.hpp"
#include "services/autostart.hpp"
#include "services/key_value_store.hpp"
#include "updater/bundle.hpp"
#include "updater/manifest.hpp"

namespace fs = std::filesystem;
using namespace quorvil;

namespace {

void report(long round) {
  std::string line = std::to_string(round) + "\n";
  if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) std::_Exit(3);
}

services::KeyValueStore open_store(const fs::path& folder, std::ostream& diagnostics) {
  return services::KeyValueStore(services::system_file_system(), folder / "settings.json", {}, diagnostics);
}

int settings(const fs::path& folder) {
  std::ostringstream diagnostics;
  auto store = open_store(folder, diagnostics);
  if (auto error = store.load()) {
    std::cerr << *error << "\n";
    return 2;
  }
  long round = store.get("round").value_or(Json(0)).get<long>();
  for (;;) {
    ++round;
    Json state = crash::settings_state(round);
    for (auto& [key, value] : state.items()) store.set(key, value);
    if (auto error = store.save()) {
      std::cerr << *error << "\n";
      return 2;
    }
    report(round);
  }
}

int autostart(const fs::path& folder, const fs::path& program) {
  for (long round = 1;; ++round) {
    services::LoginItem item = crash::login_item(folder, program, round);
    auto error = crash::login_item_wanted(round) ? item.enable() : item.disable();
    if (error) {
      std::cerr << *error << "\n";
      return 2;
    }
    report(round);
  }
}

// The test folder is the user's own, so no administrator step is ever asked for.
class NoPrivilege final : public updater::PrivilegedInstaller {
 public:
  void install(const fs::path&, std::span<const std::uint8_t>, const updater::ReleaseProof&,
               std::stop_token) override {
    throw updater::UpdaterError("no administrator step in this test");
  }
};

int bundle(const fs::path& folder, const std::vector<std::string>& archive_files) {
  std::vector<std::vector<std::uint8_t>> archives;
  for (const auto& file : archive_files) {
    std::ifstream in(file, std::ios::binary);
    archives.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  updater::InstallFileSystem file_system;
  NoPrivilege privileged;
  for (long round = 1;; ++round) {
    try {
      updater::install_bundle(archives[static_cast<std::size_t>(round) % archives.size()], folder / "quorvil",
                              file_system, privileged, updater::ReleaseProof{});
    } catch (const std::exception& error) {
      std::cerr << error.what() << "\n";
      return 2;
    }
    report(round);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "settings") return settings(args[1]);
  if (args.size() == 3 && args[0] == "autostart") return autostart(args[1], args[2]);
  if (args.size() >= 3 && args[0] == "bundle") return bundle(args[1], {args.begin() + 2, args.end()});
  if (args.size() == 2 && args[0] == "open-settings") {
    std::ostringstream diagnostics;
    auto store = open_store(args[1], diagnostics);
    if (auto error = store.load()) {
      std::cerr << *error << "\n";
      return 2;
    }
    std::cout << store.snapshot().dump() << "\n" << diagnostics.str();
    return 0;
  }
  if (args.size() == 2 && args[0] == "open-autostart") {
    auto answer = crash::login_item(args[1], "/", 0).is_enabled();
    return std::holds_alternative<bool>(answer) ? 0 : 2;
  }
  std::cerr << "usage: crash_driver settings|autostart|bundle|open-settings|open-autostart FOLDER ...\n";
  return 64;
}
