#pragma once

// The build-time side of the app's compiled-in data: compressing the interface
// files into a source table, and turning the configuration file, the tray
// icon and the capability files into the configuration record's source.
// Every function throws std::runtime_error with a message naming the file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvil::tools {

std::vector<std::uint8_t> brotli_compress(const std::string& bytes, int quality);

// Reads a PNG file into 8-bit RGBA rows.
struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};
DecodedImage decode_png(const std::filesystem::path& file);

// C++ source defining quorvil::bridge::embedded_assets() over every file
// under `root`, keyed by its path relative to `root` with a leading '/'.
std::string assets_source(const std::filesystem::path& root);

// C++ source defining quorvil::app::build_config() and
// quorvil::app::capability_documents() from the configuration file and the
// capability folder.
std::string config_source(const std::filesystem::path& config_file, const std::filesystem::path& capabilities_dir);

std::string read_file(const std::filesystem::path& file);

}  // namespace quorvil::tools
