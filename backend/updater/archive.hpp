#pragma once

// Unpacks an update archive (tar, gzip-compressed) that holds one bundle
// folder.
//
// Every entry's path begins with the bundle folder's name; that first part is
// dropped and the rest lands under the destination. Before anything is written
// the whole archive is read once and refused when any entry has an absolute
// path, a ".." part, a second top folder, a link that points outside the
// bundle, a type other than file, folder, symbolic link or hard link, or more
// entries, unpacked bytes or compression than the limits allow. While writing,
// nothing is created through a link already on disk, and the limits are
// counted again on the bytes actually written.
//
// After unpacking, check_unpacked_tree() judges the tree as the disk holds it
// (every entry by lstat), takes away set-id bits and group/other write
// permission, makes root the owner when it runs as root, and flushes every
// file and folder to the disk.

#include <cstdint>
#include <filesystem>
#include <span>
#include <stop_token>

namespace quorvil::updater {

struct ArchiveLimits {
  std::uint64_t max_entries = 20'000;
  std::uint64_t max_unpacked_bytes = std::uint64_t{1} << 30;
  // Unpacked bytes per compressed byte. Real bundles compress a few times;
  // far more means a bomb. Small archives (up to `ratio_free_bytes` unpacked)
  // are not held to it, since tar's padding alone compresses very well.
  std::uint64_t max_ratio = 100;
  std::uint64_t ratio_free_bytes = std::uint64_t{16} << 20;
};

// What the archive holds, as read by validate_archive.
struct ArchiveSummary {
  std::uint64_t entries = 0;
  std::uint64_t unpacked_bytes = 0;
  unsigned top_mode = 0755;  // permission bits of the bundle folder itself
};

// Throws UpdaterError when the archive is unreadable or unsafe. Writes nothing.
ArchiveSummary validate_archive(std::span<const std::uint8_t> archive, const ArchiveLimits& limits = {});

// Unpacks `archive` into `destination`, an existing empty folder, keeping the
// permission bits the archive records. Throws UpdaterError (TransferStopped
// when `stop` is triggered); on failure the folder may hold a partial tree,
// which the caller removes.
void extract_archive(std::span<const std::uint8_t> archive, const std::filesystem::path& destination,
                     const ArchiveLimits& limits = {}, std::stop_token stop = {});

// Checks and settles the unpacked tree at `root` (see above). Throws
// UpdaterError naming the first entry that is refused.
void check_unpacked_tree(const std::filesystem::path& root);

}  // namespace quorvil::updater
