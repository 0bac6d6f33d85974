/*
 * Registers six commands on the router. The two journal commands check their arguments on the
 * calling thread and then do the journal work, and the reply, on the task runtime. The update and
 * notice commands answer at once. The notice flag is one atomic shared by its two commands and
 * lives as long as the router keeps them.
 */
#include "reminder_delivery/road_commands.hpp"

#include <atomic>
#include <exception>
#include <string>

namespace quorvil::reminder_delivery {

namespace {

// A sequence number argument; `fallback` when it may be absent.
std::uint64_t sequence_argument(const bridge::Invocation& call, const char* key, std::optional<std::uint64_t> fallback) {
  // An absent key and an explicit null are treated alike: both take the fallback, or throw when
  // there is none.
  auto it = call.args.find(key);
  if (it == call.args.end() || it->is_null()) {
    if (fallback) return *fallback;
    throw std::invalid_argument("invalid args `" + std::string(key) + "` for command `" + call.command +
                                "`: command " + call.command + " missing required key " + key);
  }
  // Only JSON integers pass, and signed ones must not be negative: 3.0 (a float) and -1 both
  // throw.
  if (!it->is_number_integer() || (!it->is_number_unsigned() && it->get<std::int64_t>() < 0)) {
    throw std::invalid_argument("invalid args `" + std::string(key) + "` for command `" + call.command +
                                "`: expected a non-negative whole number, got " + it->dump());
  }
  // Unsigned values are read as unsigned, so numbers above the largest signed 64-bit value keep
  // their value.
  return it->is_number_unsigned() ? it->get<std::uint64_t>() : static_cast<std::uint64_t>(it->get<std::int64_t>());
}

}  // namespace

void register_road_commands(bridge::Router& router, std::shared_ptr<activity_journal::ActivityJournal> journal,
                            std::shared_ptr<PendingUpdate> pending, TaskRuntime& runtime) {
  router.add_command("take_activity_journal", [journal, &runtime](bridge::Invocation call) {
    // With `after` defaulting to 0, a page that has merged nothing gets every record.
    std::uint64_t after = sequence_argument(call, "after", 0);
    // The argument is parsed before spawning, so a bad one throws before any work is queued; the
    // reply is copied into the task.
    runtime.spawn([journal, after, reply = call.reply] {
      try {
        Json records = Json::array();
        // Any exception from reading or converting the records rejects the call with its message.
        for (const auto& record : journal->records_after(after)) records.push_back(activity_journal::to_json(record));
        reply.resolve(Json{{"records", records}, {"next", journal->next_sequence()}});
      } catch (const std::exception& error) {
        reply.reject(error.what());
      }
    });
  });
  router.add_command("acknowledge_activity_journal", [journal, &runtime](bridge::Invocation call) {
    // `through` has no default, so an absent or null value throws.
    std::uint64_t through = sequence_argument(call, "through", std::nullopt);
    runtime.spawn([journal, through, reply = call.reply] {
      // Resolves with null when the journal accepts the acknowledgement; a false result rejects.
      if (journal->acknowledge(through)) return reply.resolve(nullptr);
      reply.reject("cannot drop merged records from the activity journal");
    });
  });
  // Runs on the calling thread; PendingUpdate's own lock guards the stored value.
  router.add_command("get_pending_update", [pending](bridge::Invocation call) { call.reply.resolve(pending->get()); });
  router.add_command("dismiss_pending_update", [pending](bridge::Invocation call) {
    pending->dismiss();
    call.reply.resolve(nullptr);
  });
  // Kept for the run, not by a page: a page loaded after the one that showed
  // the notice must not show it again.
  auto notice_dismissed = std::make_shared<std::atomic<bool>>(false);
  router.add_command("get_notification_notice_dismissed", [notice_dismissed](bridge::Invocation call) {
    call.reply.resolve(notice_dismissed->load());
  });
  router.add_command("dismiss_notification_notice", [notice_dismissed](bridge::Invocation call) {
    notice_dismissed->store(true);
    call.reply.resolve(nullptr);
  });
}

}  // namespace quorvil::reminder_delivery
