#pragma once

// Text for freedesktop desktop entries (.desktop files), which the login item
// and the install folder's menu entry both write.

#include <string>
#include <string_view>

namespace quorvil {

// The escapes every string value of a key file gets.
inline std::string escape_desktop_entry_value(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// One argument of an Exec key, quoted when `always_quote` is set or it holds
// a character the desktop entry format reserves, with "%" doubled; the string
// escapes of escape_desktop_entry_value apply on top when the key is written.
inline std::string desktop_exec_argument(std::string_view argument, bool always_quote) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  bool quote = always_quote || argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : argument) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

}  // namespace quorvil
