#pragma once

// The interface files compiled into the program, Brotli-compressed, and their
// lookup by request path. A path that is not in the table is answered with
// "/index.html", so the page's own routes load the page.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvil::bridge {

struct EmbeddedAsset {
  std::string_view path;  // "/index.html", "/assets/index-1a2b3c.js", …
  std::string_view mime_type;
  std::span<const unsigned char> brotli;
  std::size_t size = 0;  // uncompressed
};

struct Asset {
  std::string path;
  std::string mime_type;
  std::string bytes;
};

class AssetTable {
 public:
  explicit AssetTable(std::span<const EmbeddedAsset> entries) : entries_(entries) {}

  // The file for `request_path` (query and fragment ignored, "/" meaning
  // "/index.html"), or "/index.html" when the path is unknown. Nothing when
  // the table has no index page or an entry fails to decompress.
  std::optional<Asset> find(std::string_view request_path) const;

  std::span<const EmbeddedAsset> entries() const { return entries_; }

 private:
  const EmbeddedAsset* lookup(std::string_view path) const;
  std::span<const EmbeddedAsset> entries_;
};

// Decompresses a Brotli stream whose uncompressed size is `size`. Nothing when
// the data is damaged or its size differs.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> data, std::size_t size);

// The MIME type served for a file name, by its extension.
std::string_view mime_type_for(std::string_view path);

// The table the build generated from the interface's files.
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace quorvil::bridge
