#pragma once

// What the desktop says about the person at it, as far as this desktop tells:
// away (idle for a while or the screen locked), Do Not Disturb, and a full
// screen window in front. A condition whose source is missing stays false.

namespace quorvil {
struct DeskConditions { bool away = false; bool dnd = false; bool fullscreen = false;
                        bool operator==(const DeskConditions&) const = default; };
}
