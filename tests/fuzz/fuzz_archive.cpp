// Unpacking an update archive: any bytes are refused with an UpdaterError or
// unpacked into the destination, with nothing written outside it and no link
// inside it leading out.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "updater/archive.hpp"
#include "updater/manifest.hpp"

namespace fs = std::filesystem;

namespace {

// Creates one unique temporary folder the first time it is called, with mkdtemp, and reuses it for
// every later input. If the folder cannot be made, the run aborts instead of testing against the
// wrong place.
const fs::path& work_folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "quorvil-fuzz-archive-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

// The check is purely lexical: links along the path are not followed. For example, with folder
// /t/run/bundle, the path /t/run/bundle/../outside/x normalises to /t/run/outside/x, which is
// relative ../outside/x, so the result is false. An empty relative path, where none can be formed,
// also counts as outside.
bool inside(const fs::path& path, const fs::path& folder) {
  auto relative = path.lexically_normal().lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvil::updater;
  std::span<const std::uint8_t> archive(data, size);
  try {
    validate_archive(archive);
  } catch (const UpdaterError&) {
    return 0;
  }
  // The leftovers of the previous input are wiped first, so the checks below see only what this
  // archive wrote.
  const fs::path root = work_folder() / "run";
  const fs::path destination = root / "bundle";
  const fs::path outside = root / "outside";
  std::error_code ignored;
  fs::remove_all(root, ignored);
  fs::create_directories(destination);
  fs::create_directories(outside);
  // An extraction that fails part-way is allowed; the checks still run over whatever it left
  // behind.
  try {
    extract_archive(archive, destination);
  } catch (const UpdaterError&) {
  }
  if (!fs::is_empty(outside)) std::abort();
  // The root should hold only `bundle` and `outside`.
  for (std::size_t entries = 0; const auto& name : fs::directory_iterator(root)) {
    if (++entries > 2) std::abort();  // nothing new beside the destination
    (void)name;
  }
  for (auto it = fs::recursive_directory_iterator(destination, fs::directory_options::none, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (!it->is_symlink(ignored)) continue;
    fs::path target = fs::read_symlink(it->path(), ignored);
    // A relative target is resolved against the link's own folder. Chains of links are not
    // followed.
    fs::path resolved = target.is_absolute() ? target : it->path().parent_path() / target;
    if (!inside(resolved, destination)) std::abort();
  }
  fs::remove_all(root, ignored);
  return 0;
}
