/*
 * Parses, prints and orders semantic versions. parse drops any leading run of 'v's, then splits
 * off the '+' build part, then the '-' pre-release part, and checks that what remains is exactly
 * three dot-separated numbers. The anonymous helpers do the digit checks, the splitting and the
 * joining. to_string rebuilds the dotted form from the fields. operator<=> ranks versions field by
 * field and hands the pre-release and build lists to compare_identifiers.
 */
#include "updater/version.hpp"

#include <algorithm>
#include <charconv>

namespace quorvil::updater {

namespace {

// Returns false for an empty string, so an empty identifier never counts as numeric.
bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Accepts only ASCII letters, digits and hyphens, and rejects the empty string, so "1.0.0-a..b"
// fails on its empty middle part.
bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A numeric identifier: digits without a leading zero (a lone "0" is fine).
std::optional<std::uint64_t> parse_number(std::string_view s) {
  // Leading zeros are refused here: "01" fails, while "0" and "10" pass.
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars reports result_out_of_range for values above the uint64_t maximum, and that becomes
  // nullopt rather than a wrapped number.
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Always yields at least one part and keeps empty parts. For example, "1..2" gives {"1", "", "2"}
// and "" gives {""}, so callers see the empties and reject them.
std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto at = s.find(separator, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += '.';
    out += part;
  }
  return out;
}

// Numeric identifiers rank below alphanumeric ones and compare as numbers;
// others compare as ASCII text. Numbers are compared by length first, so
// build metadata (where leading zeros are allowed) still orders sensibly.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool a_num = is_digits(a);
  bool b_num = is_digits(b);
  if (a_num && b_num) {
    // Strips leading zeros. For an all-zero string such as "000", find_first_not_of gives npos,
    // which min clamps to the size, leaving an empty view.
    auto a_trim = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size()));
    auto b_trim = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size()));
    // A longer trimmed string is the larger number, so "10" ranks above "9" without conversion,
    // whatever the length of the digits.
    if (a_trim.size() != b_trim.size()) return a_trim.size() <=> b_trim.size();
    if (auto c = a_trim.compare(b_trim); c != 0) return c <=> 0;
    // The values are equal and differ only in leading zeros, so the longer spelling ranks higher:
    // "007" is above "7", and the two never compare equal.
    return a.size() <=> b.size();
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  // When one list is a prefix of the other, the longer one ranks higher, so "alpha" is below
  // "alpha.1".
  return a.size() <=> b.size();
}

}  // namespace

// Every leading 'v' is dropped, so "vv1.2.3" parses like "1.2.3".
std::optional<Version> Version::parse(std::string_view text) {
  while (!text.empty() && text.front() == 'v') text.remove_prefix(1);

  Version version;
  std::string_view core = text;
  std::string_view build;
  std::string_view pre;
  // The build part is split off first, at the first '+', so a '-' inside build metadata, as in
  // "1.0.0+a-b", is not taken for a pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    if (build.empty()) return std::nullopt;
  }
  // The pre-release starts at the first '-' of what remains, and later hyphens stay inside it:
  // "1.0.0-rc-1" gives pre-release "rc-1".
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    if (pre.empty()) return std::nullopt;
  }

  auto numbers = split(core, '.');
  if (numbers.size() != 3) return std::nullopt;
  auto major = parse_number(numbers[0]);
  auto minor = parse_number(numbers[1]);
  auto patch = parse_number(numbers[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;

  if (!pre.empty()) {
    for (auto id : split(pre, '.')) {
      if (!is_identifier(id)) return std::nullopt;
      // Numeric pre-release identifiers may not have leading zeros, so "1.0.0-01" fails; build
      // identifiers below accept them.
      if (is_digits(id) && !parse_number(id)) return std::nullopt;
      version.pre_release.emplace_back(id);
    }
  }
  if (!build.empty()) {
    for (auto id : split(build, '.')) {
      if (!is_identifier(id)) return std::nullopt;
      version.build.emplace_back(id);
    }
  }
  return version;
}

std::string Version::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) out += "-" + join(pre_release);
  if (!build.empty()) out += "+" + join(build);
  return out;
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A pre-release ranks below the release itself.
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (auto c = compare_identifiers(a.pre_release, b.pre_release); c != 0) return c;
  // Build metadata last: none ranks below some, then identifier by identifier.
  return compare_identifiers(a.build, b.build);
}

}  // namespace quorvil::updater
