// The login item's two file formats. The input is split at NUL bytes into the
// app name, the program path and its arguments. The desktop entry always has
// its seven lines and its Exec key reads back, by the desktop entry rules, as
// exactly the program and arguments; the property list's strings read back as
// the name, program and arguments whenever XML can hold them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "services/autostart.hpp"

namespace {

std::vector<std::string> split(std::string_view text) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == '\0') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// A string value of a key file, escapes undone.
std::string unescape_value(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    char next = value[++i];
    out += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
  }
  return out;
}

// The Exec key's arguments: separated by spaces, double-quoted ones with
// \" \` \$ \\ escaped, "%%" standing for "%".
std::vector<std::string> exec_arguments(std::string_view exec) {
  std::vector<std::string> arguments;
  std::string current;
  bool in_word = false;
  bool quoted = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (quoted) {
      if (c == '\\' && i + 1 < exec.size()) {
        current += exec[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        current += c;
      }
    } else if (c == ' ') {
      if (in_word) arguments.push_back(current);
      current.clear();
      in_word = false;
    } else if (c == '"') {
      quoted = in_word = true;
    } else {
      current += c;
      in_word = true;
    }
    if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
  }
  if (quoted) std::abort();  // an unbalanced quote
  if (in_word) arguments.push_back(current);
  return arguments;
}

bool xml_can_hold(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    if (c >= 0x80) return false;  // keep to ASCII: no UTF-8 check needed here
  }
  return true;
}

std::string xml_unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    auto end = text.find(';', i);
    if (end == std::string_view::npos) std::abort();
    std::string_view entity = text.substr(i + 1, end - i - 1);
    out += entity == "amp" ? '&' : entity == "lt" ? '<' : entity == "gt" ? '>' : entity == "quot" ? '"' : '\'';
    if (entity != "amp" && entity != "lt" && entity != "gt" && entity != "quot" && entity != "apos") std::abort();
    i = end;
  }
  return out;
}

std::vector<std::string> plist_strings(std::string_view plist) {
  std::vector<std::string> strings;
  for (std::size_t at = 0; (at = plist.find("<string>", at)) != std::string_view::npos;) {
    at += 8;
    auto end = plist.find("</string>", at);
    if (end == std::string_view::npos) std::abort();
    std::string_view inner = plist.substr(at, end - at);
    if (inner.find('<') != std::string_view::npos) std::abort();  // markup leaked out of a string
    strings.push_back(xml_unescape(inner));
    at = end;
  }
  return strings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parts = split(std::string_view(reinterpret_cast<const char*>(data), size));
  if (parts.size() < 2) return 0;
  const std::string name = parts[0];
  const std::string program = parts[1];
  const std::vector<std::string> arguments(parts.begin() + 2, parts.end());

  std::string entry = quorvil::services::autostart_desktop_entry(name, program, arguments);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = entry.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(entry.substr(start, end - start));
  }
  if (start != entry.size() || lines.size() != 7) std::abort();
  if (lines[3] != "Name=" + std::string(lines[3].substr(5))) std::abort();
  if (unescape_value(std::string_view(lines[3]).substr(5)) != name) std::abort();
  if (!lines[4].starts_with("Exec=")) std::abort();
  std::vector<std::string> expected = {program};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  if (exec_arguments(unescape_value(std::string_view(lines[4]).substr(5))) != expected) std::abort();

  std::string plist = quorvil::services::launch_agent_plist(name, program, arguments);
  bool representable = xml_can_hold(name) && xml_can_hold(program);
  for (const auto& argument : arguments) representable = representable && xml_can_hold(argument);
  if (representable) {
    std::vector<std::string> strings = plist_strings(plist);
    std::vector<std::string> wanted = {name, program};
    wanted.insert(wanted.end(), arguments.begin(), arguments.end());
    if (strings != wanted) std::abort();
  }
  return 0;
}
