#pragma once

// The script injected at document start into the app's own pages; it defines
// window.__QUORVIL_BRIDGE__ over the "quorvil" script message handler.

#include <string>
#include <string_view>

namespace quorvil::bridge {

std::string_view page_bridge_script();

// The script that hands `message` (JSON) to channel `channel_id` of the page.
std::string channel_delivery_script(unsigned long long channel_id, const std::string& message_json);

}  // namespace quorvil::bridge
