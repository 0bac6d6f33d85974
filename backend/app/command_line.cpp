/*
 * Sorts the arguments after the program's name into a start (no answer), a version or help answer
 * with status 0, or a refusal with status 2 written to `err`. Only a lone argument can earn an
 * answer, so two valid options given together are refused.
 */
#include "app/command_line.hpp"

#include <algorithm>

#include "services/login_launch.hpp"

namespace quorvil::app {

namespace {

constexpr std::string_view kUsage =
    "Usage: Quorvia [--version | --help]\n"
    "\n"
    "Quorvil reminds you to drink water and to stand up. Started without options it\n"
    "lives in the panel's tray; starting it again while it runs opens its settings\n"
    "window.\n"
    "\n"
    "  --version  print the version and exit\n"
    "  --help     print this text and exit\n";

}  // namespace

std::optional<int> answer_command_line(std::span<const char* const> arguments, std::string_view version,
                                       std::ostream& out, std::ostream& err) {
  if (arguments.empty()) return std::nullopt;
  // The login item's own arguments: a start like any other.
  if (std::ranges::equal(arguments, services::kLoginLaunchArguments,
                         [](const char* given, std::string_view wanted) { return given && wanted == given; })) {
    return std::nullopt;
  }
  // A null pointer reads as an empty option and so ends in the refusal.
  const std::string_view first = arguments.front() ? arguments.front() : "";
  if (arguments.size() == 1 && first == "--version") {
    out << "Quorvil " << version << '\n';
    return 0;
  }
  if (arguments.size() == 1 && (first == "--help" || first == "-h")) {
    out << kUsage;
    return 0;
  }
  // Reached for every other case, e.g. "--version --help": two arguments pass both checks and only
  // the first is named.
  err << "Quorvia: unknown option '" << first << "' (Quorvia --help lists the options)\n";
  return 2;
}

}  // namespace quorvil::app
