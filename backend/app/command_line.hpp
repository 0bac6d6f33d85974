#pragma once

// The options a person may give Quorvia: none (or the login item's own
// arguments) starts the app; --version and --help answer and end; anything
// else is refused.

#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace quorvil::app {

// Answers the exit status when the arguments after the program's name ask for
// something other than starting the app (after writing the answer to `out`,
// or a line saying what is wrong to `err`); answers nothing for no arguments.
std::optional<int> answer_command_line(std::span<const char* const> arguments, std::string_view version,
                                       std::ostream& out, std::ostream& err);

}  // namespace quorvil::app
