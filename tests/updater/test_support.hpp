#pragma once

// Helpers shared by the updater tests: temporary folders, running tools,
// minisign key pairs and signatures made by the real minisign program, and
// tar.gz archives built entry by entry.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvil::updater::test {

namespace fs = std::filesystem;

// A fresh folder removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs `argv` (no shell) and returns its exit status; throws when it cannot start.
int run(const std::vector<std::string>& argv);

std::string read_text(const fs::path& path);
std::vector<std::uint8_t> read_bytes(const fs::path& path);
void write_text(const fs::path& path, const std::string& text);
std::string base64(const std::string& bytes);

// A minisign key pair made by `minisign -G` in `folder`.
struct KeyPair {
  fs::path public_key;
  fs::path secret_key;
  std::string public_key_base64() const;  // base64 of the whole public-key file
};
KeyPair make_key_pair(const fs::path& folder, const std::string& name);

enum class SignatureAlgorithm { Hashed, Legacy };  // "ED" and "Ed"

// base64 of the .minisig file `minisign -S` writes for `file`.
std::string sign_file(const KeyPair& key, const fs::path& file, SignatureAlgorithm algorithm,
                      const std::string& trusted_comment = "release");

struct ArchiveEntry {
  enum class Kind { File, Folder, Symlink, Hardlink, Fifo };
  Kind kind = Kind::File;
  std::string path;
  std::string content;  // file bytes, or the link target
  int mode = 0644;
};
std::vector<std::uint8_t> make_tar_gz(const std::vector<ArchiveEntry>& entries);

// The entries of a small, valid bundle named `top` whose bin/Quorvia prints `version`.
std::vector<ArchiveEntry> bundle_entries(const std::string& top, const std::string& version);

// Makes a bundle folder holding the marker and bin/Quorvia with `version`.
void make_installed_bundle(const fs::path& bundle, const std::string& version);

// Every path under `root`, relative, sorted.
std::vector<std::string> list_tree(const fs::path& root);

}  // namespace quorvil::updater::test
