#pragma once

// get_desk_sources: which of the desk conditions (away, Do Not Disturb, full
// screen) this desktop can tell at all, so the page can say what pausing
// while away or presenting will notice here. Answers
// {"away": bool, "dnd": bool, "fullscreen": bool}; arguments are ignored.
// The answer comes when `find_sources` calls back (it asks the desktop).

#include <functional>

#include "bridge/router.hpp"
#include "platform/desk_watch.hpp"
#include "platform/json.hpp"

namespace quorvil {

using FindDeskSources = std::function<void(std::function<void(DeskSources)> done)>;

void register_desk_commands(bridge::Router& router, FindDeskSources find_sources);

Json to_json(const DeskSources& sources);

}  // namespace quorvil
