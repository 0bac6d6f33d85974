// The app's side of an update, as a separate program so a test can run it as
// an ordinary user: installs a verified archive into a bundle through
// install_bundle, with the real pkexec installer pointed at a stand-in.
//
//   install_driver <bundle> <archive> <signature file> <version> <pkexec>

#include <iostream>

#include "updater/bundle.hpp"
#include "updater/manifest.hpp"

#include <fstream>
#include <iterator>

int main(int argc, char** argv) {
  using namespace quorvil::updater;
  if (argc != 6) return 2;
  auto read = [](const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string bytes = read(argv[2]);
  std::vector<std::uint8_t> archive(bytes.begin(), bytes.end());
  try {
    InstallFileSystem file_system;
    PkexecInstaller installer(argv[5]);
    install_bundle(archive, argv[1], file_system, installer, ReleaseProof{read(argv[3]), argv[4]});
  } catch (const std::exception& error) {
    std::cerr << "install_driver: " << error.what() << std::endl;
    return 1;
  }
  return 0;
}
