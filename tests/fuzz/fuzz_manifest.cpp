// The release manifest an update endpoint serves: read with the bounded parse
// and checked; a manifest either is refused with an UpdaterError or yields an
// update (or none) for this build.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/json.hpp"
#include "updater/manifest.hpp"
#include "updater/version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvil::updater;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto raw = quorvil::parse_json_bounded(text, {64 * 1024, 32});
  if (!raw) return 0;
  const Version current = *Version::parse("2.1.10");
  try {
    ReleaseManifest manifest = ReleaseManifest::parse(*raw);
    if (manifest.pub_date && !is_rfc3339(*manifest.pub_date)) std::abort();
    for (bool downgrades : {false, true}) {
      auto update = choose_update(manifest, *raw, current, "linux-x86_64", downgrades);
      if (update && !downgrades && !(update->version > current)) std::abort();
      if (update && update->version == current) std::abort();
    }
  } catch (const UpdaterError&) {
  }
  // Version texts from the manifest print back to a text that reads the same.
  if (raw->is_object() && raw->contains("version") && (*raw)["version"].is_string()) {
    if (auto version = Version::parse((*raw)["version"].get<std::string>())) {
      auto again = Version::parse(version->to_string());
      if (!again || *again != *version) std::abort();
    }
  }
  return 0;
}
