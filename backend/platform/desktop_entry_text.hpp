#pragma once

// Text for freedesktop desktop entries (.desktop files), which the login item
// and the install folder's menu entry both write.

#include <cstdint>
#include <optional>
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

// Why a desktop reading an entry could not start `program` from its Exec
// key, or nothing. Entries are UTF-8 text, and GLib (2.74 at least) looks for
// the program before it undoes the "%%" of a "%" in its path.
inline std::optional<std::string> unlaunchable_desktop_program(std::string_view program) {
  for (std::size_t i = 0; i < program.size();) {
    auto byte = static_cast<unsigned char>(program[i]);
    std::size_t length = byte < 0x80                ? 1
                         : (byte & 0xE0) == 0xC0    ? 2
                         : (byte & 0xF0) == 0xE0    ? 3
                         : (byte & 0xF8) == 0xF0    ? 4
                                                    : 0;
    if (length == 0 || i + length > program.size()) return "it is not UTF-8 text";
    std::uint32_t code = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(program[i + k]);
      if ((next & 0xC0) != 0x80) return "it is not UTF-8 text";
      code = (code << 6) | (next & 0x3F);
    }
    constexpr std::uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return "it is not UTF-8 text";
    }
    i += length;
  }
  if (program.find('%') != std::string_view::npos) return "it holds a \"%\"";
  return std::nullopt;
}

}  // namespace quorvil
