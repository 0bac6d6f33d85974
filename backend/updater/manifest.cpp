/*
 * Turns a release manifest JSON object into a ReleaseManifest, checking each field's type and the
 * pub_date format, and reports every shape error as UpdaterError. Helpers in the anonymous
 * namespace do the field reads, the fixed-width digit parsing for timestamps and the placeholder
 * replacement. expand_endpoint fills an endpoint template with the running version and a build
 * target. choose_update then compares the parsed manifest's version with the running one and picks
 * the release entry for a given platform key. Nothing here performs I/O.
 */
#include "updater/manifest.hpp"

#include <cctype>
#include <cstdio>

namespace quorvil::updater {

namespace {

// `where` prefixes the message, so a nested platform entry reports its own path.
std::string required_text(const Json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end()) throw UpdaterError(where + " has no \"" + key + "\"");
  if (!it->is_string()) throw UpdaterError(where + " \"" + key + "\" is not a text");
  return it->get<std::string>();
}

// A JSON null counts as absent; any other non-string value is an error.
std::optional<std::string> optional_text(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw UpdaterError(std::string("release manifest \"") + key + "\" is not a text");
  return it->get<std::string>();
}

PlatformRelease read_release(const Json& object, const std::string& where) {
  if (!object.is_object()) throw UpdaterError(where + " is not an object");
  return PlatformRelease{required_text(object, "url", where), required_text(object, "signature", where)};
}

// Reads exactly `count` decimal digits starting at `at`. Example: digits("2025-06", 0, 4, v) sets
// v to 2025; a position past the end returns false before any index is read.
bool digits(std::string_view s, std::size_t at, std::size_t count, int& value) {
  if (at + count > s.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    value = value * 10 + (s[i] - '0');
  }
  return true;
}

// Gregorian leap rule: 2024 and 2000 are leap years, 1900 is not. month must already lie in 1..12,
// which is_rfc3339 checks before calling.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Escapes control bytes, DEL, '+' and non-ASCII bytes as %XX. '+' is escaped because a query
// string reads it as a space. Example: "1.2.0+build.5" becomes "1.2.0%2Bbuild.5".
std::string percent_encode_version(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || c == '+' || c >= 0x80) {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // expanded again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

bool is_rfc3339(std::string_view s) {
  int year, month, day, hour, minute, second;
  // digits() itself bounds-checks the year; the size of at least 20 then covers every fixed index
  // up to 19, which the fraction and zone checks read.
  if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, hour) || s[13] != ':' ||
      !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second)) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  // A second of 60 is accepted for leap seconds.
  if (hour > 23 || minute > 59 || second > 60) return false;

  // Example "2025-06-01t12:00:00.5+02:00": the fraction ends at index 21, and '+' plus six
  // characters reaches the size 27, so it passes.
  std::size_t at = 19;
  if (s[at] == '.') {
    std::size_t start = ++at;
    while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
    // A '.' must be followed by at least one digit.
    if (at == start) return false;
  }
  if (at == s.size()) return false;
  if (s[at] == 'Z' || s[at] == 'z') return at + 1 == s.size();
  if (s[at] != '+' && s[at] != '-') return false;
  int offset_hour, offset_minute;
  // A numeric offset must be exactly "+HH:MM" or "-HH:MM" and end the string.
  return at + 6 == s.size() && digits(s, at + 1, 2, offset_hour) && s[at + 3] == ':' &&
         digits(s, at + 4, 2, offset_minute) && offset_hour <= 23 && offset_minute <= 59;
}

ReleaseManifest ReleaseManifest::parse(const Json& json) {
  if (!json.is_object()) throw UpdaterError("release manifest is not a JSON object");

  ReleaseManifest manifest;
  // "version" is preferred; "name" is read only when "version" is missing entirely.
  const char* version_key = json.contains("version") ? "version" : "name";
  if (!json.contains(version_key)) throw UpdaterError("release manifest has no \"version\"");
  std::string version_text = required_text(json, version_key, "release manifest");
  auto version = Version::parse(version_text);
  if (!version) throw UpdaterError("release manifest version \"" + version_text + "\" is not a semantic version");
  manifest.version = *version;

  manifest.notes = optional_text(json, "notes");
  manifest.pub_date = optional_text(json, "pub_date");
  if (manifest.pub_date && !is_rfc3339(*manifest.pub_date)) {
    throw UpdaterError("release manifest \"pub_date\" \"" + *manifest.pub_date + "\" is not an RFC 3339 time");
  }

  // When "platforms" is present, the top-level url and signature are ignored, so at most one of
  // platforms and single gets filled.
  if (auto platforms = json.find("platforms"); platforms != json.end()) {
    if (!platforms->is_object()) throw UpdaterError("release manifest \"platforms\" is not an object");
    for (const auto& [key, entry] : platforms->items()) {
      manifest.platforms.emplace(key, read_release(entry, "release manifest platform \"" + key + "\""));
    }
  } else if (json.contains("url") || json.contains("signature")) {
    // read_release needs both keys, so a manifest with only "url" fails by naming the missing
    // "signature".
    manifest.single = read_release(json, "release manifest");
  } else {
    throw UpdaterError("release manifest has neither \"platforms\" nor \"url\" and \"signature\"");
  }
  return manifest;
}

// Chosen by compile-time macros; an unrecognised architecture yields "unknown", which gives a key
// such as "linux-unknown".
Target build_target() {
#if defined(__APPLE__)
  std::string os = "darwin";
#elif defined(_WIN32)
  std::string os = "windows";
#else
  std::string os = "linux";
#endif
#if defined(__aarch64__)
  std::string arch = "aarch64";
#elif defined(__x86_64__)
  std::string arch = "x86_64";
#elif defined(__i386__)
  std::string arch = "i686";
#elif defined(__arm__)
  std::string arch = "armv7";
#else
  std::string arch = "unknown";
#endif
  return Target{os, arch, os + "-" + arch};
}

std::string expand_endpoint(std::string endpoint, const Version& current, const Target& target) {
  std::string version = percent_encode_version(current.to_string());
  // The percent-encoded forms are replaced first; both forms get the same version text. Example:
  // "/{{target}}/{{arch}}/{{current_version}}" for linux, x86_64 and 1.2.0 gives
  // "/linux/x86_64/1.2.0".
  replace_all(endpoint, "%7B%7Bcurrent_version%7D%7D", version);
  replace_all(endpoint, "%7B%7Btarget%7D%7D", target.os);
  replace_all(endpoint, "%7B%7Barch%7D%7D", target.arch);
  replace_all(endpoint, "{{current_version}}", version);
  replace_all(endpoint, "{{target}}", target.os);
  replace_all(endpoint, "{{arch}}", target.arch);
  return endpoint;
}

std::optional<Update> choose_update(const ReleaseManifest& manifest, const Json& raw_json, const Version& current,
                                    const std::string& platform_key, bool allow_downgrades) {
  // Example: a manifest at 1.3.0 over a running 1.4.0 is offered only with allow_downgrades; an
  // equal version is never offered.
  bool available = allow_downgrades ? manifest.version != current : manifest.version > current;
  if (!available) return std::nullopt;

  PlatformRelease release;
  // single is checked first; the platform map is searched only when parse filled the map instead.
  if (manifest.single) {
    release = *manifest.single;
  } else {
    auto it = manifest.platforms.find(platform_key);
    // This throws only after an update was found to be available, so a manifest that lacks this
    // platform is harmless while it offers nothing new.
    if (it == manifest.platforms.end()) {
      throw UpdaterError("the release manifest offers version " + manifest.version.to_string() +
                         " but has no entry for platform \"" + platform_key + "\"");
    }
    release = it->second;
  }
  return Update{current, manifest.version, manifest.pub_date, manifest.notes,
                release.url, release.signature, raw_json};
}

}  // namespace quorvil::updater
