// quorvil-update-helper: installs a signed update into a bundle that only
// root may replace. Started by the app through pkexec; see update_helper.hpp.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "updater/manifest.hpp"
#include "updater/update_helper.hpp"

int main(int argc, char** argv) {
  using namespace quorvil::updater;
  if (::geteuid() != 0) {
    std::cerr << "quorvil-update-helper: runs only as root (through pkexec)" << std::endl;
    return 1;
  }
  HelperIdentity identity;
#ifdef QUORVIL_AUTOMATION
  // The automation build's helper takes the release key a test made; the
  // shipped helper knows only the compiled-in one.
  const char* test_key = std::getenv("QUORVIL_TEST_UPDATE_PUBKEY");
  identity.pubkey = test_key ? test_key : "";
#else
  identity.pubkey = QUORVIL_HELPER_PUBKEY;
#endif
  identity.current_version = *Version::parse(QUORVIL_HELPER_VERSION);
  identity.platform_key = build_target().platform_key;
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    std::cerr << "quorvil-update-helper: cannot tell where it is installed" << std::endl;
    return 1;
  }
  identity.bundle = bundle_of_helper(self);
  return run_update_helper(std::vector<std::string>(argv + 1, argv + argc), std::cin, identity, std::cerr);
}
