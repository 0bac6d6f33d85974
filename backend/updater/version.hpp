#pragma once

// Semantic versions as release manifests write them: MAJOR.MINOR.PATCH with an
// optional "-" pre-release and "+" build metadata. Leading "v"s are accepted
// and dropped. Ordering follows semantic-versioning precedence, and build
// metadata then breaks the tie so that two different versions never compare
// equal.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvil::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
  std::vector<std::string> build;        // dot-separated identifiers

  // Reads `text`; nothing when it is not a semantic version.
  static std::optional<Version> parse(std::string_view text);

  // The normal form: no leading "v", pre-release and build kept.
  std::string to_string() const;

  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }
};

}  // namespace quorvil::updater
