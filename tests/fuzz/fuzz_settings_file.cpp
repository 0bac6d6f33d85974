// The store's loading of a settings file: any content either loads as an
// object or is set aside whole (never lost, never overwritten); what loads
// saves and loads again to the same object; the store starts on its defaults.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "memory_file_system.hpp"
#include "services/key_value_store.hpp"

using quorvil::Json;
using quorvil::services::KeyValueStore;
using quorvil::services::StoreOptions;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvil::fuzz::MemoryFileSystem files;
  files.folders.insert("/data");
  const std::filesystem::path file = "/data/settings.json";
  const std::string original(reinterpret_cast<const char*>(data), size);
  files.files[file] = original;

  StoreOptions options;
  options.defaults = {{"water_interval", 30}, {"quiet_hours_start", "22:00"}};
  options.limits = {4096, 16};
  std::ostringstream diagnostics;
  KeyValueStore store(files, file, options, diagnostics);
  if (store.load()) std::abort();  // a memory file can always be read or set aside

  if (!files.files.count(file)) {
    // Set aside: the content is kept whole under another name, and the store
    // holds exactly its defaults.
    if (files.files.size() != 1 || files.files.begin()->second != original) std::abort();
    if (store.snapshot() != options.defaults) std::abort();
    return 0;
  }
  Json loaded = store.snapshot();
  if (!loaded.is_object() || !loaded.contains("water_interval")) std::abort();

  store.set("water_interval", 45);
  if (auto error = store.save()) return 0;  // too large to save: refused, the file as it was
  KeyValueStore again(files, file, options, diagnostics);
  if (again.load()) std::abort();
  loaded["water_interval"] = 45;
  if (again.snapshot() != loaded) std::abort();
  return 0;
}
