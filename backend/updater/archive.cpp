#include "updater/archive.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "updater/manifest.hpp"

namespace quorvil::updater {

namespace fs = std::filesystem;

namespace {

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
  auto depth = static_cast<long>(inside.size()) - 1;  // the folder that holds the link
  std::string_view rest(target);
  while (!rest.empty()) {
    auto slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    depth += part == ".." ? -1 : 1;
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
  if (!top) top = parts->front();
  if (parts->front() != *top) {
    throw UpdaterError("the update archive is refused: \"" + shown + "\" lies outside the folder \"" + *top + "\"");
  }

  EntryPlan plan;
  plan.inside.assign(parts->begin() + 1, parts->end());
  if (const char* target = archive_entry_hardlink(entry)) {
    auto link = split_relative(target);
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

bool is_within(const fs::path& path, const fs::path& root) {
  auto mismatch = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return mismatch.first == root.end();
}

}  // namespace

void validate_archive(std::span<const std::uint8_t> bytes) {
  auto reader = open_archive(bytes);
  std::optional<std::string> top;
  std::size_t entries = 0;
  archive_entry* entry = nullptr;
  int status;
  while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
    plan_entry(entry, top);
    ++entries;
    if (archive_read_data_skip(reader.get()) < ARCHIVE_WARN) {
      throw UpdaterError("the update archive is damaged: " + error_of(reader.get()));
    }
  }
  if (status != ARCHIVE_EOF) throw UpdaterError("the update archive is damaged: " + error_of(reader.get()));
  if (entries == 0 || !top) throw UpdaterError("the update archive is empty");
}

void extract_archive(std::span<const std::uint8_t> bytes, const fs::path& destination_in) {
  const fs::path destination = fs::canonical(destination_in);
  auto reader = open_archive(bytes);
  std::unique_ptr<archive, WriteDeleter> writer(archive_write_disk_new());
  if (!writer) throw UpdaterError("could not start unpacking the update");
  archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                   ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                   ARCHIVE_EXTRACT_SECURE_NODOTDOT);

  std::optional<std::string> top;
  std::vector<fs::path> links;
  archive_entry* entry = nullptr;
  int status;
  while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
    EntryPlan plan = plan_entry(entry, top);
    if (plan.inside.empty()) continue;  // the bundle folder itself is the destination
    fs::path target = join(destination, plan.inside);
    archive_entry_set_pathname(entry, target.c_str());
    if (plan.hardlink) archive_entry_set_hardlink(entry, join(destination, *plan.hardlink).c_str());
    if (archive_entry_filetype(entry) == AE_IFLNK) links.push_back(target);

    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
      throw UpdaterError("could not unpack \"" + plan.inside.back() + "\": " + error_of(writer.get()));
    }
    const void* block;
    std::size_t size;
    la_int64_t offset;
    int read;
    while ((read = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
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
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    throw UpdaterError("could not finish unpacking the update: " + error_of(writer.get()));
  }

  // Links were judged on their text; judge them again as the disk resolves them.
  for (const auto& link : links) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(link.parent_path() / fs::read_symlink(link, error), error);
    if (error || !is_within(resolved, destination)) {
      throw UpdaterError("the update archive is refused: link \"" + link.filename().string() +
                         "\" points outside the bundle");
    }
  }
}

}  // namespace quorvil::updater
