/*
 * Registers get_desk_sources. It answers with a default DeskSources at once when no finder is set,
 * and otherwise answers whenever the finder calls back.
 */
#include "commands/desk_commands.hpp"

#include <utility>

namespace quorvil {

Json to_json(const DeskSources& sources) {
  Json answer = Json::object();
  answer["away"] = sources.away;
  answer["dnd"] = sources.dnd;
  answer["fullscreen"] = sources.fullscreen;
  return answer;
}

void register_desk_commands(bridge::Router& router, FindDeskSources find_sources) {
  router.add_command("get_desk_sources", [find = std::move(find_sources)](bridge::Invocation call) {
    if (!find) return call.reply.resolve(to_json(DeskSources{}));
    // The copied Reply lets the callback answer later, from any thread.
    find([reply = call.reply](DeskSources found) { reply.resolve(to_json(found)); });
  });
}

}  // namespace quorvil
