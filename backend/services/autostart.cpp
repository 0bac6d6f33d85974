/*
 * Builds the text of a login item, either an XDG autostart desktop entry or a macOS launch-agent
 * property list, and writes, removes or probes that file through a FileSystem. LoginItem keeps the
 * app name, program, arguments and a folder resolver. file() joins the resolved folder with the
 * name and the kind's extension, and contents() picks the matching text builder. enable, disable
 * and is_enabled clear stale temporaries beside the file before acting. They also catch exceptions
 * from the name check or resolver and return the message text instead of throwing.
 */
#include "services/autostart.hpp"

#include <stdexcept>
#include <utility>

#include "platform/desktop_entry_text.hpp"
#include "services/paths.hpp"

namespace quorvil::services {

namespace {

// Passed as the creation mode, so the umask decides the file's final permissions.
constexpr mode_t kFileMode = 0666;
// Used for the login item folder itself. Like the file mode, it is reduced by the umask.
constexpr mode_t kFolderMode = 0777;
constexpr mode_t kConfigFolderMode = 0700;  // a missing $XDG_CONFIG_HOME is made private, as XDG asks

}  // namespace

// Only the five special characters become entities; every other byte, including UTF-8 bytes of
// non-ASCII text, is copied as it is. The reserve is a lower bound, since escapes only lengthen
// the output.
std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string launch_agent_plist(std::string_view label, const std::filesystem::path& program,
                               const std::vector<std::string>& arguments) {
  // ProgramArguments is the program followed by the arguments, each its own escaped string
  // element, so no shell quoting is involved. For example, program /a/b with argument x gives
  // <string>/a/b</string><string>x</string>.
  std::string array = "<string>" + xml_escape(program.string()) + "</string>";
  for (const auto& argument : arguments) array += "<string>" + xml_escape(argument) + "</string>";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n"
         "  <dict>\n"
         "  <key>Label</key>\n"
         "  <string>" + xml_escape(label) + "</string>\n"
         "  <key>ProgramArguments</key>\n"
         "  <array>" + array + "</array>\n"
         "  <key>RunAtLoad</key>\n"
         "  <true/>\n"
         "  </dict>\n"
         "</plist>";
}

std::string autostart_desktop_entry(std::string_view name, const std::filesystem::path& program,
                                    const std::vector<std::string>& arguments) {
  // The program's call passes true and each argument's call passes false. The joined line is then
  // escaped again as a desktop-entry value, so Exec quoting and value escaping are two separate
  // layers.
  std::string exec = desktop_exec_argument(program.string(), true);
  for (const auto& argument : arguments) exec += " " + desktop_exec_argument(argument, false);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" + escape_desktop_entry_value(name) + "\n"
         "Exec=" + escape_desktop_entry_value(exec) + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

LoginItem::LoginItem(FileSystem& files, Kind kind, std::string app_name, std::filesystem::path program,
                     std::vector<std::string> arguments, FolderResolver folder)
    : files_(files),
      kind_(kind),
      app_name_(std::move(app_name)),
      program_(std::move(program)),
      arguments_(std::move(arguments)),
      folder_(std::move(folder)) {}

LoginItem LoginItem::for_this_platform(std::string app_name, std::filesystem::path program,
                                       std::vector<std::string> arguments) {
#if defined(__APPLE__)
  // The resolver runs on each file() call, not here, so a missing home directory shows up later as
  // the error text of enable, disable or is_enabled.
  return LoginItem(system_file_system(), Kind::launch_agent, std::move(app_name), std::move(program),
                   std::move(arguments), [] {
                     auto home = home_directory();
                     if (!home) throw std::runtime_error("cannot find the home directory");
                     return *home / "Library" / "LaunchAgents";
                   });
#else
  // config_directory() is likewise called only when file() runs, each time it runs.
  return LoginItem(system_file_system(), Kind::xdg_autostart, std::move(app_name), std::move(program),
                   std::move(arguments), [] { return config_directory() / "autostart"; });
#endif
}

std::filesystem::path LoginItem::file() const {
  // Refuses names that would not be one plain file inside the folder: an empty name, ".", "..", or
  // anything containing '/'. The check runs before the folder is resolved.
  if (app_name_.empty() || app_name_ == "." || app_name_ == ".." ||
      app_name_.find('/') != std::string::npos) {
    throw std::runtime_error("the application name \"" + app_name_ + "\" cannot name a file");
  }
  // For example, app name "quorvil" with xdg_autostart gives <folder>/quorvil.desktop, and with
  // launch_agent gives <folder>/quorvil.plist.
  return folder_() / (app_name_ + (kind_ == Kind::launch_agent ? ".plist" : ".desktop"));
}

std::string LoginItem::contents() const {
  return kind_ == Kind::launch_agent ? launch_agent_plist(app_name_, program_, arguments_)
                                     : autostart_desktop_entry(app_name_, program_, arguments_);
}

std::optional<std::string> LoginItem::enable() {
  try {
    // These checks return a text instead of throwing, giving the caller the same kind of result as
    // a disk failure. Existence is tested first, so a relative path that does not resolve from the
    // current directory is reported as missing.
    if (!files_.exists(program_)) return "app path doesn't exist: " + program_.string();
    if (!program_.is_absolute()) return "app path is not absolute: " + program_.string();
    if (kind_ == Kind::xdg_autostart) {
      // Only the desktop-entry kind runs this extra check. The reason it returns is placed inside
      // the message.
      if (auto why = unlaunchable_desktop_program(program_.string())) {
        return "app path cannot be started from an autostart entry, as " + *why +
               "; move Quorvil to another folder: " + program_.string();
      }
    }
    std::filesystem::path target = file();
    std::filesystem::path folder = target.parent_path();
    if (!files_.is_directory(folder)) {
      // The launch agent folder is made alone (its parent must exist); the
      // autostart folder's parent is the XDG config folder, made when missing.
      std::optional<FileError> error;
      if (kind_ == Kind::launch_agent) {
        // This is a single mkdir, so if the parent is missing it fails, and the error is returned
        // before anything is written.
        if (auto code = files_.make_directory(folder, kFolderMode)) {
          error = FileError{code, describe("create the folder", folder, code)};
        }
      } else {
        error = make_directories(files_, folder, kFolderMode, kConfigFolderMode);
      }
      if (error) return error->message;
    }
    // Leftovers from killed saves are cleared first. The atomic replace then leaves either the old
    // file or the new one, never a partial one.
    remove_stale_temporaries(files_, target);
    if (auto error = replace_file_atomically(files_, target, contents(), kFileMode)) return error->message;
    return std::nullopt;
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
}

std::optional<std::string> LoginItem::disable() {
  try {
    std::filesystem::path target = file();
    remove_stale_temporaries(files_, target);
    auto code = files_.remove(target);
    // A missing file already means disabled, so that error is ignored. Any other failure, such as
    // a permission error, is reported.
    if (code && code != std::errc::no_such_file_or_directory) return describe("remove", target, code);
    return std::nullopt;
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
}

std::variant<bool, std::string> LoginItem::is_enabled() {
  try {
    std::filesystem::path target = file();
    remove_stale_temporaries(files_, target);
    // Only existence is checked. The contents are not compared with contents(), so a file pointing
    // at another program still counts as enabled.
    return files_.exists(target);
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
}

}  // namespace quorvil::services
