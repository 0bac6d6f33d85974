// quorvil_embed: writes the build's generated sources.
//
//   quorvil_embed assets <interface folder> <output.cpp>
//   quorvil_embed config <configuration file> <capabilities folder> <output.cpp>
//
// The output is written only when it changed, so an unchanged input does not
// rebuild the program.

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "embed.hpp"

namespace {

int write_if_changed(const std::filesystem::path& file, const std::string& text) {
  std::error_code ignored;
  if (std::filesystem::exists(file, ignored)) {
    try {
      if (quorvil::tools::read_file(file) == text) return 0;
    } catch (const std::exception&) {
    }
  }
  auto temporary = file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::cerr << "quorvil_embed: cannot write " << temporary << '\n';
      return 1;
    }
  }
  std::filesystem::rename(temporary, file);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "assets" && argc == 4) {
      return write_if_changed(argv[3], quorvil::tools::assets_source(argv[2]));
    }
    if (mode == "config" && argc == 5) {
      return write_if_changed(argv[4], quorvil::tools::config_source(argv[2], argv[3]));
    }
    std::cerr << "usage: quorvil_embed assets <folder> <out.cpp>\n"
                 "       quorvil_embed config <config.json> <capabilities folder> <out.cpp>\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "quorvil_embed: " << error.what() << '\n';
    return 1;
  }
}
