#pragma once

// Where the app keeps its files on a freedesktop system: the per-user data
// and cache directories named after the application identifier, and the
// configuration directory that holds the autostart folder. Both follow the XDG Base
// Directory rules: an environment value is used only when it is an absolute
// path; otherwise the default under the home directory applies.

#include <filesystem>
#include <optional>
#include <string_view>

namespace quorvil::services {

// $HOME when set and absolute, else the password database's entry for the
// current user, else nothing.
std::optional<std::filesystem::path> home_directory();

// $XDG_DATA_HOME/<identifier>, default ~/.local/share/<identifier>.
// Throws std::runtime_error when neither the variable nor the home directory is known.
std::filesystem::path data_directory(std::string_view identifier);

// $XDG_CACHE_HOME/<identifier>, default ~/.cache/<identifier>. Throws like data_directory.
std::filesystem::path cache_directory(std::string_view identifier);

// $XDG_CONFIG_HOME, default ~/.config. Throws std::runtime_error like data_directory.
std::filesystem::path config_directory();

}  // namespace quorvil::services
