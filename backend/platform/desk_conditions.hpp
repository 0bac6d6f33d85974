#pragma once

namespace quorvil {
struct DeskConditions { bool away = false; bool dnd = false; bool fullscreen = false;
                        bool operator==(const DeskConditions&) const = default; };
}
