/*
 * Serves the interface files embedded in the program. A request path loses its query and fragment
 * and is matched by a linear search, falling back to the index page. The matching entry is
 * Brotli-decompressed into a new string on every call. MIME types come from a fixed extension
 * table.
 */
#include "bridge/asset_table.hpp"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace quorvil::bridge {

const EmbeddedAsset* AssetTable::lookup(std::string_view path) const {
  for (const auto& entry : entries_) {
    if (entry.path == path) return &entry;
  }
  return nullptr;
}

std::optional<Asset> AssetTable::find(std::string_view request_path) const {
  // "settings?tab=2#top" becomes "settings", then "/settings"; an empty path becomes "/" and so
  // "/index.html".
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  std::string normalized = path.starts_with('/') ? std::string(path) : "/" + std::string(path);
  if (normalized == "/") normalized = "/index.html";

  const EmbeddedAsset* entry = lookup(normalized);
  if (!entry) entry = lookup("/index.html");
  if (!entry) return std::nullopt;

  auto bytes = brotli_decompress(entry->brotli, entry->size);
  if (!bytes) return std::nullopt;
  return Asset{std::string(entry->path), std::string(entry->mime_type), std::move(*bytes)};
}

std::optional<std::string> brotli_decompress(std::span<const unsigned char> data, std::size_t size) {
  // The buffer is exactly the recorded length, so output that would overflow it, or that falls
  // short of it, is a failure.
  std::string out(size, '\0');
  std::size_t decoded = size;
  auto result = BrotliDecoderDecompress(data.size(), data.data(), &decoded,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != size) return std::nullopt;
  return out;
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  }};
  // Only the text from the last dot counts, and case-sensitively: "app.min.JS" yields ".JS" and
  // falls through to application/octet-stream, as does a name with no dot.
  auto dot = path.rfind('.');
  if (dot != std::string_view::npos) {
    auto extension = path.substr(dot);
    for (const auto& [ext, type] : kTypes) {
      if (ext == extension) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace quorvil::bridge
