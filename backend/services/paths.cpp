/*
 * Resolves the home directory and the XDG data, cache and config directories. Each XDG lookup uses
 * its variable when that holds an absolute path. Otherwise it joins its default onto
 * `home_directory` and throws when no home is known.
 */
#include "services/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvil::services {

namespace {

// The value of `name` when it is set to an absolute path.
std::optional<std::filesystem::path> absolute_from_environment(const char* name) {
  const char* value = std::getenv(name);
  // An unset, empty or relative value is ignored; for example, XDG_DATA_HOME=data falls back to
  // the default below home.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

std::filesystem::path xdg_directory(const char* variable, const char* default_below_home) {
  if (auto from_environment = absolute_from_environment(variable)) return *from_environment;
  auto home = home_directory();
  if (!home) {
    throw std::runtime_error(std::string("cannot find the home directory (HOME is not set) to locate ") +
                             default_below_home);
  }
  return *home / default_below_home;
}

}  // namespace

std::optional<std::filesystem::path> home_directory() {
  if (auto home = absolute_from_environment("HOME")) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // `sysconf` answers -1 when it has no suggested size, and then a 16384-byte buffer is used
  // instead.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}

std::filesystem::path data_directory(std::string_view identifier) {
  return xdg_directory("XDG_DATA_HOME", ".local/share") / std::string(identifier);
}

std::filesystem::path cache_directory(std::string_view identifier) {
  return xdg_directory("XDG_CACHE_HOME", ".cache") / std::string(identifier);
}

std::filesystem::path config_directory() { return xdg_directory("XDG_CONFIG_HOME", ".config"); }

}  // namespace quorvil::services
