/*
 * Helpers for the updater tests: temporary folders, running programs and waiting for their exit
 * status, reading and writing files, base64 encoding, and making minisign keys and signatures by
 * running the minisign tool. Archives are built in memory with libarchive from lists of entries.
 * The helpers can also lay out a bundle on disk or list a folder tree for comparison. Key pairs
 * are paths to files that minisign writes, and their public key and signatures are handed on
 * base64-encoded, the form the code under test reads.
 */
#include "test_support.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "updater/bundle.hpp"

extern char** environ;

namespace quorvil::updater::test {

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer.
  std::string pattern = (fs::temp_directory_path() / "quorvil-updater-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // Resolved to a canonical path so that paths built from it compare equal to resolved ones.
  path_ = fs::canonical(pattern);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ignored);
}

int run(const std::vector<std::string>& argv) {
  // posix_spawnp needs non-const char pointers, so the arguments are copied into strings this
  // function owns.
  std::vector<std::string> copy = argv;
  std::vector<char*> raw;
  for (auto& arg : copy) raw.push_back(arg.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  // The program is looked up on PATH and inherits this process's environment.
  if (posix_spawnp(&pid, raw[0], nullptr, nullptr, raw.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + argv[0]);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives -1 instead of an exit status.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::string text = read_text(path);
  return {text.begin(), text.end()};
}

void write_text(const fs::path& path, const std::string& text) {
  // Missing parent folders are created first; binary mode keeps line feeds unchanged.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    // Each 3 bytes form a 24-bit value that is cut into four 6-bit indices.
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
  }
  // One byte left over gives two characters and "==", and two bytes give three characters and "=".
  if (i + 1 == bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

std::string KeyPair::public_key_base64() const { return base64(read_text(public_key)); }

KeyPair make_key_pair(const fs::path& folder, const std::string& name) {
  KeyPair key{folder / (name + ".pub"), folder / (name + ".key")};
  // -W makes a key without a password, so signing needs no prompt; -f overwrites existing key
  // files.
  if (run({"minisign", "-G", "-W", "-f", "-p", key.public_key.string(), "-s", key.secret_key.string()}) != 0) {
    throw std::runtime_error("minisign -G failed");
  }
  return key;
}

std::string sign_file(const KeyPair& key, const fs::path& file, SignatureAlgorithm algorithm,
                      const std::string& trusted_comment) {
  fs::path signature = file.string() + ".minisig";
  std::vector<std::string> argv = {"minisign", "-S", "-s", key.secret_key.string(), "-m", file.string(),
                                   "-x", signature.string(), "-t", trusted_comment};
  // Legacy signatures are made with -l; without it minisign makes its default hashed signature.
  if (algorithm == SignatureAlgorithm::Legacy) argv.push_back("-l");
  if (run(argv) != 0) throw std::runtime_error("minisign -S failed");
  return base64(read_text(signature));
}

std::vector<std::uint8_t> make_tar_gz(const std::vector<ArchiveEntry>& entries) {
  // The whole archive must fit in this 16 MiB buffer, and `used` receives the number of bytes
  // written.
  std::vector<std::uint8_t> buffer(16 << 20);
  std::size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  if (archive_write_open_memory(writer, buffer.data(), buffer.size(), &used) != ARCHIVE_OK) {
    throw std::runtime_error("cannot write archive");
  }
  for (const auto& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.path.c_str());
    archive_entry_set_perm(entry, static_cast<mode_t>(item.mode));
    switch (item.kind) {
      case ArchiveEntry::Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
        break;
      case ArchiveEntry::Kind::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case ArchiveEntry::Kind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, item.content.c_str());
        break;
      // A hard link is written as a regular-file entry naming its target in `content`, with no
      // data.
      case ArchiveEntry::Kind::Hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, item.content.c_str());
        break;
      case ArchiveEntry::Kind::Fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    archive_write_header(writer, entry);
    // Only regular files carry data after their header.
    if (item.kind == ArchiveEntry::Kind::File) archive_write_data(writer, item.content.data(), item.content.size());
    archive_entry_free(entry);
  }
  // Closing flushes the gzip stream, so `used` is final only after this.
  archive_write_close(writer);
  archive_write_free(writer);
  buffer.resize(used);
  return buffer;
}

std::vector<ArchiveEntry> bundle_entries(const std::string& top, const std::string& version) {
  using Kind = ArchiveEntry::Kind;
  // A minimal bundle: the marker file, an executable bin/Quorvia printing the version,
  // version.txt, and a symbolic link beside version.txt pointing to it.
  return {
      {Kind::Folder, top, "", 0755},
      {Kind::File, top + "/" + std::string(kBundleMarkerName), std::string(kBundleMarkerContent), 0644},
      {Kind::Folder, top + "/bin", "", 0755},
      {Kind::File, top + "/bin/Quorvia", "#!/bin/sh\necho " + version + "\n", 0755},
      {Kind::Folder, top + "/share", "", 0755},
      {Kind::Folder, top + "/share/quorvil", "", 0755},
      {Kind::File, top + "/share/quorvil/version.txt", version, 0644},
      {Kind::Symlink, top + "/share/quorvil/current", "version.txt", 0777},
  };
}

void make_installed_bundle(const fs::path& bundle, const std::string& version) {
  write_text(bundle / kBundleMarkerName, std::string(kBundleMarkerContent));
  write_text(bundle / "bin" / "Quorvia", "#!/bin/sh\necho " + version + "\n");
  // Gives mode 0744 so the script can be run by its owner.
  fs::permissions(bundle / "bin" / "Quorvia", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  write_text(bundle / "share" / "quorvil" / "version.txt", version);
}

std::vector<std::string> list_tree(const fs::path& root) {
  std::vector<std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    out.push_back(entry.path().lexically_relative(root).string());
  }
  // Sorted so that two listings compare equal whatever order the directory iterator returns.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace quorvil::updater::test
