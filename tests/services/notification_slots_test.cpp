// Which reminder of each kind is on screen, and how reminders ask to be shown.

#include "services/notification_slots.hpp"

#include <gtest/gtest.h>

namespace quorvil::services {
namespace {

TEST(NotificationSlots, AReminderReplacesTheOneOfItsKindOnlyWhileThatIsOnScreen) {
  NotificationSlots slots;
  EXPECT_EQ(slots.replaces("water"), 0u) << "nothing on screen yet";

  slots.shown("water", 7);
  slots.shown("stand", 8);
  EXPECT_EQ(slots.replaces("water"), 7u);
  EXPECT_EQ(slots.replaces("stand"), 8u) << "each kind has its own";

  slots.shown("water", 7);  // the replacement keeps its id
  EXPECT_EQ(slots.replaces("water"), 7u);

  slots.forget(7);  // closed, or answered
  EXPECT_EQ(slots.replaces("water"), 0u);
  EXPECT_EQ(slots.replaces("stand"), 8u);

  slots.forget(99);  // not one of ours
  EXPECT_EQ(slots.replaces("stand"), 8u);

  // A server that gives a closed stand reminder's id to a water reminder:
  // the stand one is no longer on screen.
  slots.shown("water", 8);
  EXPECT_EQ(slots.replaces("water"), 8u);
  EXPECT_EQ(slots.replaces("stand"), 0u);

  slots.shown("", 12);      // no kind: not a reminder
  slots.shown("stand", 0);  // no id: nothing to replace
  EXPECT_EQ(slots.replaces(""), 0u);
  EXPECT_EQ(slots.replaces("stand"), 0u);

  slots.clear();  // the server went away
  EXPECT_EQ(slots.replaces("water"), 0u);
}

TEST(NotificationSlots, RemindersCarryTheirCategoryAndAreKeptOnlyWhenAsked) {
  EXPECT_EQ(reminder_presentation(false), (Presentation{"x-quorvil.reminder", false, -1}));
  EXPECT_EQ(reminder_presentation(true), (Presentation{"x-quorvil.reminder", true, 0}));

  EXPECT_EQ(reminder_kind_of_action_type("WATER_REMINDER"), "water");
  EXPECT_EQ(reminder_kind_of_action_type("STAND_REMINDER"), "stand");
  for (const char* other : {"", "water", "UPDATE", "WATER_REMINDERS"}) {
    EXPECT_EQ(reminder_kind_of_action_type(other), "") << other;
  }
}

}  // namespace
}  // namespace quorvil::services
