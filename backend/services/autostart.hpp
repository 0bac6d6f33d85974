#pragma once

// The login item: a file that makes the desktop start the app when the user
// logs in. Two kinds share one interface: the XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<name>.desktop) used on Linux, and the macOS
// per-user launch agent (~/Library/LaunchAgents/<name>.plist). Both files are
// built here as plain text, so both are tested on every platform.
//
// `enable` writes the whole file atomically (permissions 0666 reduced by the
// umask), so a failure leaves no file or the old one; `disable` removes it if
// it is there; `is_enabled` tells whether it exists, without reading it.
// Each of the three first removes what a save killed half way left beside
// the file (see remove_stale_temporaries).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/desktop_entry_text.hpp"
#include "services/file_system.hpp"

namespace quorvil::services {

// `text` with &, <, >, " and ' written as XML entities.
std::string xml_escape(std::string_view text);

// The launch agent property list: twelve lines joined by line feeds, with no
// line feed after the last.
std::string launch_agent_plist(std::string_view label, const std::filesystem::path& program,
                               const std::vector<std::string>& arguments);

using quorvil::desktop_exec_argument;

// The XDG autostart entry. The Exec key runs `program` (always quoted) with
// `arguments`.
std::string autostart_desktop_entry(std::string_view name, const std::filesystem::path& program,
                                    const std::vector<std::string>& arguments);

class LoginItem {
 public:
  enum class Kind { xdg_autostart, launch_agent };
  // Where the login item's folder is: the autostart folder for xdg_autostart,
  // the LaunchAgents folder for launch_agent. Throws std::runtime_error when
  // it cannot be found (no home directory).
  using FolderResolver = std::function<std::filesystem::path()>;

  LoginItem(FileSystem& files, Kind kind, std::string app_name, std::filesystem::path program,
            std::vector<std::string> arguments, FolderResolver folder);

  // The kind this platform uses, with its standard folder.
  static LoginItem for_this_platform(std::string app_name, std::filesystem::path program,
                                     std::vector<std::string> arguments);

  std::optional<std::string> enable();
  std::optional<std::string> disable();
  // Whether the file exists, or an error text when its place cannot be found.
  std::variant<bool, std::string> is_enabled();

  // The file's path; throws std::runtime_error like the folder resolver.
  std::filesystem::path file() const;
  std::string contents() const;

 private:
  FileSystem& files_;
  Kind kind_;
  std::string app_name_;
  std::filesystem::path program_;
  std::vector<std::string> arguments_;
  FolderResolver folder_;
};

}  // namespace quorvil::services
