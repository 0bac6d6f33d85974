#pragma once

// The JSON type used across the bridge and the services. Object members keep
// the order they were added or read in, so results such as the reminder
// state and files such as settings.json come out in a stable, meaningful order.

#include <nlohmann/json.hpp>

namespace quorvil {

using Json = nlohmann::ordered_json;

}  // namespace quorvil
