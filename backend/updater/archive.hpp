#pragma once

// Unpacks an update archive (tar, gzip-compressed) that holds one bundle
// folder.
//
// Every entry's path begins with the bundle folder's name; that first part is
// dropped and the rest lands under the destination. Before anything is written
// the whole archive is read once and refused when any entry has an absolute
// path, a ".." part, a second top folder, a link that points outside the
// bundle, or a type other than file, folder, symbolic link or hard link. While
// writing, nothing is created through a link already on disk.

#include <cstdint>
#include <filesystem>
#include <span>

namespace quorvil::updater {

// Throws UpdaterError when the archive is unreadable or unsafe. Writes nothing.
void validate_archive(std::span<const std::uint8_t> archive);

// Unpacks `archive` into `destination`, an existing empty folder, keeping the
// permission bits the archive records. Throws UpdaterError; on failure the
// folder may hold a partial tree, which the caller removes.
void extract_archive(std::span<const std::uint8_t> archive, const std::filesystem::path& destination);

}  // namespace quorvil::updater
