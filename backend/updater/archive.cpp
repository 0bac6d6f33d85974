/*
 * Checks and unpacks a tar update archive held in memory, with libarchive and its gzip filter
 * enabled. validate_archive reads every header without writing, passing each through plan_entry
 * (one top folder, relative paths, no "..", links kept inside) and LimitCounter (entry count,
 * unpacked size, compression ratio), and reports totals and the top folder's mode. extract_archive
 * repeats those checks while writing entries under the destination with the top folder's name
 * stripped. Because links are judged there only as text, check_unpacked_tree then walks the
 * written tree on disk, refusing what escapes, narrowing permissions, handing entries to root when
 * run as root and syncing each one.
 */
#include "updater/archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updater/manifest.hpp"

namespace quorvil::updater {

namespace fs = std::filesystem;

namespace {

// Deleters let unique_ptr free reader and writer on every path out, including the many throws
// below.
struct ReadDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};
using ReadArchive = std::unique_ptr<archive, ReadDeleter>;

std::string error_of(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown error";
}

// Only the tar and GNU tar formats are enabled for reading; libarchive reads the memory in place,
// so `bytes` must outlive the returned reader.
ReadArchive open_archive(std::span<const std::uint8_t> bytes) {
  ReadArchive reader(archive_read_new());
  if (!reader) throw UpdaterError("could not start reading the update archive");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_read_support_format_gnutar(reader.get());
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    // libarchive may refuse the data without saying why (a null error text).
    throw UpdaterError("the update archive cannot be read: " + error_of(reader.get()));
  }
  return reader;
}

// A path from the archive split into its parts, "." parts dropped. Nothing
// when it is absolute or climbs with "..".
std::optional<std::vector<std::string>> split_relative(const char* path) {
  // Null, empty and absolute paths are refused; e.g. "./app/./bin/x" gives {"app","bin","x"},
  // "app//x" gives {"app","x"}, and "app/../x" is refused although it would land inside.
  if (!path || !*path || path[0] == '/') return std::nullopt;
  std::vector<std::string> parts;
  std::string_view rest(path);
  while (!rest.empty()) {
    auto slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    parts.emplace_back(part);
  }
  return parts;
}

// Whether a link stored at `inside` (parts under the bundle) whose target is
// `target` stays within the bundle, judged on the text alone.
bool link_target_stays_inside(const std::vector<std::string>& inside, const char* target) {
  if (!target || !*target || target[0] == '/') return false;
  // depth counts folders below the bundle folder; a link at {"bin","tool"} starts at 1, so
  // "../lib/x" goes 1→0→1→2 and is kept, while "../../x" reaches -1 and is refused.
  auto depth = static_cast<long>(inside.size()) - 1;  // the folder that holds the link
  std::string_view rest(target);
  while (!rest.empty()) {
    auto slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    depth += part == ".." ? -1 : 1;
    // Checked after every step, so a target that climbs above the bundle and comes back down is
    // still refused.
    if (depth < 0) return false;
  }
  return true;
}

struct EntryPlan {
  std::vector<std::string> inside;  // path under the bundle folder; empty for the folder itself
  std::optional<std::vector<std::string>> hardlink;
};

// Checks one entry; `top` is the bundle folder's name once known.
EntryPlan plan_entry(archive_entry* entry, std::optional<std::string>& top) {
  const char* name = archive_entry_pathname(entry);
  std::string shown = name ? name : "";
  auto parts = split_relative(name);
  if (!parts) throw UpdaterError("the update archive is refused: unsafe path \"" + shown + "\"");
  if (parts->empty()) return {};
  // The first non-empty entry fixes `top`; every later one must begin with it, so the archive
  // holds exactly one top-level folder.
  if (!top) top = parts->front();
  if (parts->front() != *top) {
    throw UpdaterError("the update archive is refused: \"" + shown + "\" lies outside the folder \"" + *top + "\"");
  }

  EntryPlan plan;
  // The top folder's name is dropped because extraction writes that folder's contents straight
  // into the destination.
  plan.inside.assign(parts->begin() + 1, parts->end());
  if (const char* target = archive_entry_hardlink(entry)) {
    auto link = split_relative(target);
    // A hard link target must lie under the same top folder and name something below it (at least
    // two parts); hard links return before the type switch.
    if (!link || link->size() < 2 || link->front() != *top) {
      throw UpdaterError("the update archive is refused: link \"" + shown + "\" points outside the bundle");
    }
    plan.hardlink = std::vector<std::string>(link->begin() + 1, link->end());
    return plan;
  }

  switch (archive_entry_filetype(entry)) {
    case AE_IFDIR:
      break;
    case AE_IFREG:
      // A regular file as the top entry itself means the archive has no bundle folder.
      if (plan.inside.empty()) throw UpdaterError("the update archive is refused: its top entry is not a folder");
      break;
    case AE_IFLNK:
      if (plan.inside.empty() || !link_target_stays_inside(plan.inside, archive_entry_symlink(entry))) {
        throw UpdaterError("the update archive is refused: link \"" + shown + "\" points outside the bundle");
      }
      break;
    default:
      throw UpdaterError("the update archive is refused: \"" + shown + "\" is not a file, folder or link");
  }
  return plan;
}

fs::path join(const fs::path& base, const std::vector<std::string>& parts) {
  fs::path out = base;
  for (const auto& part : parts) out /= part;
  return out;
}

// Compares path elements, not characters, so "/a/bc" is not within "/a/b"; both paths must be in
// the same resolved form.
bool is_within(const fs::path& path, const fs::path& root) {
  auto mismatch = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return mismatch.first == root.end();
}

// Counts entries and unpacked bytes against the limits as they come.
class LimitCounter {
 public:
  // `compressed` is the archive's byte size, the base of the ratio test.
  LimitCounter(const ArchiveLimits& limits, std::uint64_t compressed) : limits_(limits), compressed_(compressed) {}

  void add_entry() {
    if (++entries_ > limits_.max_entries) {
      throw UpdaterError("the update archive is refused: more than " + std::to_string(limits_.max_entries) +
                         " entries");
    }
  }
  void add_bytes(std::uint64_t count) {
    unpacked_ += count;
    if (unpacked_ > limits_.max_unpacked_bytes) {
      throw UpdaterError("the update archive is refused: it unpacks to more than " +
                         std::to_string(limits_.max_unpacked_bytes) + " bytes");
    }
    // The division is never by zero, since `max_ratio == 0` short-circuits and then counts every
    // amount as too compressed. With ratio 100 and a 1,000,000-byte archive, 100,000,100 unpacked
    // bytes is the first total to fail.
    bool too_compressed = limits_.max_ratio == 0 || unpacked_ / limits_.max_ratio > compressed_;
    // Totals up to ratio_free_bytes skip the ratio test, so small archives that compress very well
    // still pass.
    if (unpacked_ > limits_.ratio_free_bytes && too_compressed) {
      throw UpdaterError("the update archive is refused: it unpacks to more than " +
                         std::to_string(limits_.max_ratio) + " times its size");
    }
  }
  std::uint64_t entries() const { return entries_; }
  std::uint64_t unpacked() const { return unpacked_; }

 private:
  const ArchiveLimits& limits_;
  std::uint64_t compressed_;
  std::uint64_t entries_ = 0;
  std::uint64_t unpacked_ = 0;
};

// The message names the entry relative to the unpacked root.
[[noreturn]] void refuse_entry(const fs::path& root, const fs::path& path, const std::string& why) {
  throw UpdaterError("the update archive is refused: \"" + fs::relative(path, root).string() + "\" " + why);
}

void sync_descriptor(int fd, const fs::path& path) {
  if (::fsync(fd) != 0) {
    throw UpdaterError("could not write \"" + path.string() + "\" to the disk: " + std::strerror(errno));
  }
}

// One entry of the unpacked tree: judged by lstat, its permissions settled,
// flushed; folders are walked into.
void settle_entry(const fs::path& root, const fs::path& path, bool as_root) {
  struct stat info {};
  // lstat does not follow a final link, so a link is judged as itself.
  if (::lstat(path.c_str(), &info) != 0) refuse_entry(root, path, "vanished while it was checked");

  if (S_ISLNK(info.st_mode)) {
    // Also a symbolic link reached through a hard link, which was judged at
    // another place than where it now lies.
    if (info.st_nlink > 1) refuse_entry(root, path, "is a link with several names");
    std::error_code error;
    fs::path target = fs::read_symlink(path, error);
    if (error || target.is_absolute()) refuse_entry(root, path, "points outside the bundle");
    // Resolved as the disk resolves it, through any linked folders on the way.
    fs::path resolved = fs::weakly_canonical(path.parent_path() / target, error);
    if (error || !is_within(resolved, root)) refuse_entry(root, path, "points outside the bundle");
    // lchown changes the link itself, not its target.
    if (as_root && ::lchown(path.c_str(), 0, 0) != 0) refuse_entry(root, path, "cannot be given to root");
    return;
  }
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) refuse_entry(root, path, "is not a file, folder or link");

  // O_NOFOLLOW fails if the path has become a link since lstat, and the inode and device
  // comparison below rejects a swapped entry, so chown and chmod act only on what was judged.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (S_ISDIR(info.st_mode) ? O_DIRECTORY : 0));
  if (fd < 0) refuse_entry(root, path, std::string("cannot be opened: ") + std::strerror(errno));
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close_later{fd};
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || opened.st_ino != info.st_ino || opened.st_dev != info.st_dev) {
    refuse_entry(root, path, "changed while it was checked");
  }
  if (as_root && ::fchown(fd, 0, 0) != 0) refuse_entry(root, path, "cannot be given to root");
  // No set-id bits, no sticky bit, nobody but the owner may write.
  mode_t mode = opened.st_mode & 0755;
  if (S_ISDIR(opened.st_mode)) mode |= 0700;
  // fchmod runs only when the bits differ, the comparison including set-id and sticky bits.
  if ((opened.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) {
    refuse_entry(root, path, std::string("cannot have its permissions set: ") + std::strerror(errno));
  }

  if (S_ISDIR(opened.st_mode)) {
    std::error_code error;
    // Each child is judged by its own lstat, so the walk never passes through a link.
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
      settle_entry(root, it->path(), as_root);
    }
    if (error) refuse_entry(root, path, "cannot be read: " + error.message());
  }
  // Each entry is synced after its children, folders included.
  sync_descriptor(fd, path);
}

}  // namespace

// Counts sizes from headers alone, skipping the data; an entry whose size is not set adds nothing.
ArchiveSummary validate_archive(std::span<const std::uint8_t> bytes, const ArchiveLimits& limits) {
  auto reader = open_archive(bytes);
  LimitCounter counter(limits, bytes.size());
  ArchiveSummary summary;
  std::optional<std::string> top;
  archive_entry* entry = nullptr;
  int status;
  // ARCHIVE_WARN headers are accepted like ARCHIVE_OK ones.
  while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
    EntryPlan plan = plan_entry(entry, top);
    counter.add_entry();
    if (plan.inside.empty() && archive_entry_filetype(entry) == AE_IFDIR) {
      // top_mode is set only when the archive holds an explicit folder entry for the top.
      summary.top_mode = archive_entry_perm(entry) & 0755;
    }
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) {
      counter.add_bytes(static_cast<std::uint64_t>(archive_entry_size(entry)));
    }
    if (archive_read_data_skip(reader.get()) < ARCHIVE_WARN) {
      throw UpdaterError("the update archive is damaged: " + error_of(reader.get()));
    }
  }
  // The loop should end at ARCHIVE_EOF; any other status there means the reading failed.
  if (status != ARCHIVE_EOF) throw UpdaterError("the update archive is damaged: " + error_of(reader.get()));
  // An archive of only "." entries sets no top and counts as empty.
  if (counter.entries() == 0 || !top) throw UpdaterError("the update archive is empty");
  summary.entries = counter.entries();
  summary.unpacked_bytes = counter.unpacked();
  return summary;
}

void check_unpacked_tree(const fs::path& root_in) {
  // canonical resolves the root so is_within compares against the real path the links resolve to;
  // it throws when the root does not exist.
  const fs::path root = fs::canonical(root_in);
  settle_entry(root, root, ::geteuid() == 0);
}

void extract_archive(std::span<const std::uint8_t> bytes, const fs::path& destination_in, const ArchiveLimits& limits,
                     std::stop_token stop) {
  // The destination is resolved once so every rewritten entry and hard link path is absolute
  // beneath it.
  const fs::path destination = fs::canonical(destination_in);
  auto reader = open_archive(bytes);
  std::unique_ptr<archive, WriteDeleter> writer(archive_write_disk_new());
  if (!writer) throw UpdaterError("could not start unpacking the update");
  // Besides restoring modes and times, libarchive itself refuses writing through existing symbolic
  // links and paths with "..", on top of plan_entry's checks.
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT);

  // Limits are counted again from the data blocks actually read, so a header that understates an
  // entry's size still trips them.
  LimitCounter counter(limits, bytes.size());
  std::optional<std::string> top;
  archive_entry* entry = nullptr;
  int status;
  while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
    // Stop is checked once per entry, so a single large entry is not interrupted mid-write.
    if (stop.stop_requested()) throw TransferStopped();
    EntryPlan plan = plan_entry(entry, top);
    counter.add_entry();
    // Nothing is written for the top folder, so its own mode from the archive is not applied here.
    if (plan.inside.empty()) continue;  // the bundle folder itself is the destination
    fs::path target = join(destination, plan.inside);
    archive_entry_set_pathname(entry, target.c_str());
    if (plan.hardlink) archive_entry_set_hardlink(entry, join(destination, *plan.hardlink).c_str());

    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
      throw UpdaterError("could not unpack \"" + plan.inside.back() + "\": " + error_of(writer.get()));
    }
    const void* block;
    std::size_t size;
    la_int64_t offset;
    int read;
    // Entries without data, such as folders and links, reach ARCHIVE_EOF at once; data writes
    // refuse even a warning.
    while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
      counter.add_bytes(size);
      if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_OK) {
        throw UpdaterError("could not unpack \"" + plan.inside.back() + "\": " + error_of(writer.get()));
      }
    }
    if (read != ARCHIVE_EOF) throw UpdaterError("the update archive is damaged: " + error_of(reader.get()));
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
      throw UpdaterError("could not unpack \"" + plan.inside.back() + "\": " + error_of(writer.get()));
    }
  }
  if (status != ARCHIVE_EOF) throw UpdaterError("the update archive is damaged: " + error_of(reader.get()));
  // Closing the writer finishes work libarchive defers until the end, so a failure here still
  // fails the unpacking.
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    throw UpdaterError("could not finish unpacking the update: " + error_of(writer.get()));
  }

  // Links were judged on their text; the disk is judged by check_unpacked_tree.
}

}  // namespace quorvil::updater
