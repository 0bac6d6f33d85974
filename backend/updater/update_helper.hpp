#pragma once

// The administrator side of an update, run as root through pkexec when the
// folder that holds the bundle is closed to the user.
//
// It trusts nothing the user hands it: the archive arrives as bytes on its
// standard input, the signature and the offered version as arguments; it
// checks them against the release key and version compiled into it (the
// helper belongs to the installed bundle, which root owns), finds the bundle
// from its own location, unpacks beside it as root (root owns the unpacked
// tree, modes tamed), flushes and swaps atomically.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "updater/version.hpp"

namespace quorvil::updater {

struct HelperIdentity {
  std::string pubkey;           // base64 of the release key's minisign file
  Version current_version;      // the installed bundle's version
  std::string platform_key;     // "linux-x86_64"
  std::filesystem::path bundle;  // the bundle this helper belongs to
  std::uint64_t max_archive_bytes = std::uint64_t{1} << 30;
};

// Runs the helper with `args` (without the program name) and the archive read
// from `input`. Answers the exit status; explains any failure on `errors`.
int run_update_helper(const std::vector<std::string>& args, std::istream& input, const HelperIdentity& identity,
                      std::ostream& errors);

// The bundle a helper at `helper_path` (<bundle>/libexec/<helper>) belongs to.
std::filesystem::path bundle_of_helper(const std::filesystem::path& helper_path);

}  // namespace quorvil::updater
