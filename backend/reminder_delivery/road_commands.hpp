#pragma once

// The commands by which a page picks up what the back end did while no page
// was loaded:
//   take_activity_journal {after?} → {records: [{seq, kind, action, at}], next}
//     the journal's records with a sequence above `after` (default 0), oldest
//     first, and the sequence the next record will get (a page that merged
//     up to a sequence at or above `next` is looking at a journal that was
//     started afresh);
//   acknowledge_activity_journal {through} → null: drops the records up to
//     `through`, which the page has merged and remembered;
//   get_pending_update → the update the start-up check found, until the user
//     dismisses it ({version, currentVersion, date?, body?}), or null;
//   dismiss_pending_update → null: no page offers it again in this run;
//   get_notification_notice_dismissed → whether the notice that
//     notifications are not allowed was dismissed in this run (by any page);
//   dismiss_notification_notice → null: it stays away until the app ends.
// The journal commands touch the disk and run on the task runtime.

#include <memory>

#include "activity_journal/activity_journal.hpp"
#include "bridge/router.hpp"
#include "platform/task_runtime.hpp"
#include "reminder_delivery/update_notice.hpp"

namespace quorvil::reminder_delivery {

void register_road_commands(bridge::Router& router, std::shared_ptr<activity_journal::ActivityJournal> journal,
                            std::shared_ptr<PendingUpdate> pending, TaskRuntime& runtime);

}  // namespace quorvil::reminder_delivery
