#pragma once

// The data the build compiles into the program from config/: the
// configuration record, the capability files, and the development server's
// address. (The interface files are in bridge/asset_table.hpp.)

#include <span>
#include <string_view>

#include "platform/app_config.hpp"

namespace quorvil::app {

const AppConfig& build_config();
std::span<const std::string_view> capability_documents();
std::string_view development_url();

}  // namespace quorvil::app
