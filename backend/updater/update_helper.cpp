/*
 * Performs the root side of an update: it reads exactly one `--signature` and one `--version`
 * argument and checks that the bundle folder carries the self-updating marker and that its parent
 * is root-controlled. It then reads the archive from `input` under a size cap, verifies it against
 * the identity's key, version and platform, and unpacks it beside the bundle. Any exception ends
 * up as one line on `errors` and exit status 1; success answers 0.
 */
#include "updater/update_helper.hpp"

#include <istream>
#include <optional>
#include <ostream>

#include "updater/bundle.hpp"
#include "updater/manifest.hpp"
#include "updater/release_proof.hpp"

namespace quorvil::updater {

namespace fs = std::filesystem;

namespace {

// Reads in 64 KiB chunks until end of input, checking the cap before each append so memory never
// holds more than `limit` bytes. With limit 1<<30, an input of exactly that size passes and one
// more byte throws.
std::vector<std::uint8_t> read_all(std::istream& input, std::uint64_t limit) {
  std::vector<std::uint8_t> bytes;
  char buffer[1 << 16];
  while (input) {
    input.read(buffer, sizeof buffer);
    auto count = static_cast<std::size_t>(input.gcount());
    if (bytes.size() + count > limit) throw UpdaterError("the update archive is larger than allowed");
    bytes.insert(bytes.end(), buffer, buffer + count);
  }
  // Reaching end of input sets failbit, which ends the loop normally; only badbit is treated as a
  // read failure.
  if (input.bad()) throw UpdaterError("could not read the update archive");
  return bytes;
}

}  // namespace

fs::path bundle_of_helper(const fs::path& helper_path) { return helper_path.parent_path().parent_path(); }

int run_update_helper(const std::vector<std::string>& args, std::istream& input, const HelperIdentity& identity,
                      std::ostream& errors) {
  try {
    std::optional<std::string> signature, version;
    // Arguments come in flag/value pairs, so an odd count such as a lone "--signature" fails with
    // "missing value". A repeated flag falls through to "unexpected argument" because its optional
    // is already set.
    for (std::size_t i = 0; i < args.size(); i += 2) {
      if (i + 1 >= args.size()) throw UpdaterError("missing value after " + args[i]);
      if (args[i] == "--signature" && !signature) {
        signature = args[i + 1];
      } else if (args[i] == "--version" && !version) {
        version = args[i + 1];
      } else {
        throw UpdaterError("unexpected argument " + args[i]);
      }
    }
    if (!signature || !version) throw UpdaterError("usage: --signature <base64> --version <version> < archive");
    auto offered = Version::parse(*version);
    if (!offered) throw UpdaterError("\"" + *version + "\" is not a version");

    const fs::path& bundle = identity.bundle;
    std::error_code error;
    // symlink_status does not follow a link, so a symlinked marker is refused. On a status error,
    // is_regular_file answers false and this throws too.
    if (!fs::is_regular_file(fs::symlink_status(bundle / kBundleMarkerName, error))) {
      throw UpdaterError(bundle.string() + " is not a self-updating Quorvil install folder");
    }
    // Root writes beside the bundle; nobody else may change that folder
    // while it does.
    require_root_controlled(bundle.parent_path());

    // Standard input is read only after the argument and folder checks have passed.
    auto archive = read_all(input, identity.max_archive_bytes);
    verify_release(archive, *signature, identity.pubkey, *offered, identity.current_version, identity.platform_key);
    InstallFileSystem file_system;
    install_beside(archive, bundle, file_system);
    return 0;
  } catch (const std::exception& failure) {
    errors << "quorvil-update-helper: " << failure.what() << std::endl;
    return 1;
  }
}

}  // namespace quorvil::updater
