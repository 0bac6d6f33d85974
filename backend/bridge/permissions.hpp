#pragma once

// Decides which service operations ("plugin:<service>|<operation>") a page may
// call, from the capability files compiled into the program.
//
// A capability names the windows it covers and, per service, the operations
// it allows. A call is allowed when some capability covering the calling
// window allows its operation; the opener's addresses must in addition match
// one of the capability's address patterns. Back-end commands (names without
// the "plugin:" prefix) are not governed here.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/invocation.hpp"
#include "platform/json.hpp"

namespace quorvil::bridge {

struct Capability {
  std::string identifier;
  std::set<std::string, std::less<>> windows;
  // service → allowed operations
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> operations;
  // Address patterns for "plugin:opener|open_url" ("https://*", "mailto:*", …).
  std::vector<std::string> opener_urls;
};

// Matches `text` against a pattern where '*' stands for any run of characters.
bool glob_match(std::string_view pattern, std::string_view text);

class Permissions {
 public:
  // Reads one capability file. Throws std::invalid_argument with a clear
  // message when the document does not have the expected shape.
  static Capability parse_capability(const Json& document);

  void add(Capability capability);

  // The rejection text when `invocation` is not allowed, nothing when it is.
  std::optional<std::string> check(const Invocation& invocation) const;

  // Every service named by some capability, for answering the ones nothing implements.
  std::set<std::string, std::less<>> services() const;

 private:
  std::vector<Capability> capabilities_;
};

}  // namespace quorvil::bridge
