#pragma once

// What each round of the crash driver writes, shared by the driver and the
// test that checks the files it leaves behind.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/json.hpp"
#include "services/autostart.hpp"

namespace quorvil::crash {

// The settings a round saves: its number, a few keys, and padding of a size
// that changes from round to round so writes take different times.
inline Json settings_state(long round) {
  std::size_t pad = static_cast<std::size_t>((round * 7919) % 60000 + 100);
  return Json{{"round", round},
              {"water_interval", 30 + round % 60},
              {"quiet_hours_start", round % 2 ? "22:00" : "21:30"},
              {"user_feedback", Json::array({{{"rating", round % 5 + 1}, {"comment", std::string(pad, 'a' + round % 26)}}})}};
}

// Rounds that are a multiple of three turn the login item off, the others on.
inline bool login_item_wanted(long round) { return round % 3 != 0; }

inline services::LoginItem login_item(const std::filesystem::path& folder, const std::filesystem::path& program,
                                      long round) {
  return services::LoginItem(services::system_file_system(), services::LoginItem::Kind::xdg_autostart, "Quorvil",
                             program, {"--flag1", "--round=" + std::to_string(round)},
                             [folder] { return folder / "autostart"; });
}

}  // namespace quorvil::crash
