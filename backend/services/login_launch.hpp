#pragma once

// The arguments the login item starts the app with. The app takes them as an
// ordinary start.

#include <array>
#include <string_view>

namespace quorvil::services {

inline constexpr std::array<std::string_view, 2> kLoginLaunchArguments{"--flag1", "--flag2"};

}  // namespace quorvil::services
