#include "app/reminder_road.hpp"

#include <chrono>
#include <iostream>
#include <mutex>
#include <stop_token>

#include "platform/blocking_work.hpp"
#include "reminder_delivery/road_commands.hpp"
#include "updater/updater_service.hpp"

namespace quorvil::app {

using reminder_delivery::FoundRelease;
using reminder_delivery::ReminderDelivery;

namespace {

// Read live: the page's setup writes the flag through the same store.
// Without a readable settings file the setup counts as finished.
bool setup_finished_in(const services::KeyValueStore* settings) {
  if (!settings) return true;
  auto done = settings->get("onboarding_completed");
  return done && done->is_boolean() && done->get<bool>();
}

std::int64_t wall_clock_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void write_line(std::string_view line) { std::cout << line << std::endl; }

// The settings file's store, shared with the pages; null (with a line) when unreadable.
std::shared_ptr<services::KeyValueStore> settings_store(const std::shared_ptr<services::StoreService>& stores) {
  if (!stores) return nullptr;
  try {
    return stores->open("settings.json");
  } catch (const std::exception& error) {
    std::cerr << "cannot read the stored settings, using the defaults: " << error.what() << std::endl;
    return nullptr;
  }
}

// Shows notifications as lines when the build has no notification service.
class LineNotifier final : public Notifier {
 public:
  void show(Notification notification, OnAction, OnShown on_shown) override {
    std::cout << notification.title << std::endl;
    if (on_shown) on_shown(false);
  }
};

// The one call into the updater: asks the configured endpoints for a newer
// release, until `stop` asks it to end. Throws when there is none to ask or
// the answer is bad.
using StoppableCheck = std::function<std::optional<FoundRelease>(std::stop_token)>;

StoppableCheck release_check(const ServiceContext& services) {
  auto updater = std::make_shared<updater::Updater>(updater_settings(services),
                                                    std::make_unique<updater::InstallFileSystem>(),
                                                    std::make_unique<updater::PkexecInstaller>());
  return [updater](std::stop_token stop) -> std::optional<FoundRelease> {
    auto found = updater->check(updater::CheckOptions{}, stop);
    if (!found) return std::nullopt;
    return FoundRelease{found->update.version.to_string(), found->update.current_version.to_string(),
                        found->update.date, found->update.body};
  };
}

}  // namespace

// Lets the check's thread finish whatever the network does: the app closes
// the gate at exit, and the thread touches the app only while it is open.
struct ReminderRoad::Gate {
  std::mutex mutex;
  bool open = true;
};

// Who hears the engine's schedule changes, set once the tray exists.
struct ReminderRoad::ScheduleWatch {
  std::mutex mutex;
  std::function<void()> changed;  // main thread only
};

// Runs the schedule watcher on the main thread, unless the road was shut down meanwhile.
std::function<void()> ReminderRoad::schedule_notice(MainThread& main_thread, std::shared_ptr<Gate> gate,
                                                    std::shared_ptr<ScheduleWatch> watch) {
  return [&main_thread, gate, watch] {
    main_thread.post([gate, watch] {
      std::function<void()> changed;
      {
        std::lock_guard lock(watch->mutex);
        changed = watch->changed;
      }
      {
        std::lock_guard lock(gate->mutex);
        if (!gate->open) return;
      }
      if (changed) changed();
    });
  };
}

ReminderRoad::ReminderRoad(Parts parts)
    : parts_(std::move(parts)),
      settings_(settings_store(parts_.stores)),
      journal_(std::make_shared<activity_journal::ActivityJournal>(parts_.data_dir / "activity_journal.jsonl",
                                                                   std::cerr)),
      pending_update_(std::make_shared<reminder_delivery::PendingUpdate>()),
      gate_(std::make_shared<Gate>()),
      schedule_watch_(std::make_shared<ScheduleWatch>()),
      switches_(std::make_unique<reminder_delivery::ReminderSwitches>(parts_.stores, settings_, parts_.pages,
                                                                       std::cerr)) {
  if (!parts_.notifier) parts_.notifier = std::make_shared<LineNotifier>();
  // Read for every reminder, so the page's toggle counts from the next one.
  parts_.notifier->keep_reminders_on_screen_when([settings = settings_] {
    return settings && reminder_delivery::keeps_reminders_on_screen(
                           settings->get(reminder_delivery::kKeepRemindersOnScreenKey));
  });
  if (settings_) stored_ = reminder_delivery::read_stored_settings(settings_->snapshot(), std::cout);
  reminder_delivery::apply_stored_settings(stored_, *parts_.engine);
  // The tray's status line says "Paused until" and offers Resume until the
  // pause runs out, also when nothing else changes then.
  pause_end_ = std::make_unique<reminder_delivery::PauseEndWatch>(
      parts_.services.runtime, parts_.engine, schedule_notice(parts_.services.main_thread, gate_, schedule_watch_));
  pause_end_->pause_changed(parts_.engine->paused_until_ms());
  // A pause started or ended from now on is stored as the pages store
  // settings, so the next start keeps it; the tray's status line shows it.
  parts_.engine->set_pause_listener(
      [&main_thread = parts_.services.main_thread, gate = gate_, switches = switches_.get(),
       pause_end = pause_end_.get(), notice = schedule_notice(parts_.services.main_thread, gate_, schedule_watch_)](
          std::optional<std::int64_t> until) {
        main_thread.post([gate, switches, until] {
          {
            std::lock_guard lock(gate->mutex);
            if (!gate->open) return;
          }
          switches->store_setting("paused_until", until ? Json(*until) : Json(nullptr));
        });
        pause_end->pause_changed(until);
        notice();
      });

  ReminderDelivery::Parts delivery;
  delivery.pages = parts_.pages;
  delivery.notifier = parts_.notifier;
  delivery.engine = parts_.engine;
  delivery.runtime = &parts_.services.runtime;
  delivery.journal = journal_;
  delivery.now_ms = wall_clock_ms;
  delivery.write_line = write_line;
  delivery.setup_finished = [settings = settings_] { return setup_finished_in(settings.get()); };
  delivery.schedule_changed = [notice = schedule_notice(parts_.services.main_thread, gate_, schedule_watch_)](
                                  const Json&) { notice(); };
  sink_ = std::make_shared<ReminderDelivery>(std::move(delivery));
  // A page's reminder answered after its page was released.
  parts_.notifier->hand_unheard_reminder_actions_to(
      [sink = std::weak_ptr<ReminderDelivery>(sink_), gate = gate_](const std::string& kind,
                                                                   const std::string& action) {
        {
          std::lock_guard lock(gate->mutex);
          if (!gate->open) return;
        }
        if (auto delivery = sink.lock()) delivery->handle_action(kind, action);
      });

  reminder_delivery::register_road_commands(parts_.services.router, journal_, pending_update_,
                                            parts_.services.runtime);
}

ReminderRoad::~ReminderRoad() {
  parts_.engine->set_pause_listener(nullptr);
  shut_down();
}

void ReminderRoad::on_schedule_change(std::function<void()> changed) {
  {
    std::lock_guard lock(schedule_watch_->mutex);
    schedule_watch_->changed = std::move(changed);
  }
  schedule_notice(parts_.services.main_thread, gate_, schedule_watch_)();
}

void ReminderRoad::start_update_check() {
  if (!reminder_delivery::update_check_due(stored_, wall_clock_ms())) return;
  StoppableCheck check;
  try {
    check = release_check(parts_.services);
  } catch (const std::exception& error) {
    std::cerr << "cannot check for updates: " << error.what() << std::endl;
    return;
  }

  reminder_delivery::UpdateNoticeParts notice;
  notice.pages = parts_.pages;
  notice.pending = pending_update_;
  notice.notifier = parts_.notifier;
  // Written on the runtime, not on this check's thread: the check finishes
  // under the gate, which the main thread takes too, and must not hold it
  // through a disk flush.
  notice.record_check_time = [settings = settings_, stores = parts_.stores](std::int64_t now) {
    if (!settings || !stores) return;
    settings->set("last_update_check", now);
    stores->save_in_background(settings, [](std::optional<std::string> error) {
      if (error) std::cerr << "cannot store the update check's time: " << *error << std::endl;
    });
  };
  notice.open_update_panel = parts_.open_settings_window;
  notice.now_ms = wall_clock_ms;
  notice.write_line = write_line;

  write_line("Checking for updates...");
  // On a thread of its own: the network may take long, nothing waits for it,
  // and quit or restart ends it.
  auto job = [check = std::move(check), notice = std::move(notice), gate = gate_](std::stop_token stop) {
    auto outcome = reminder_delivery::check_for_release([&check, &stop] { return check(stop); });
    std::lock_guard lock(gate->mutex);
    if (gate->open) reminder_delivery::finish_update_check(notice, outcome);
  };
  if (!parts_.services.blocking_work || !parts_.services.blocking_work->spawn(std::move(job))) {
    std::cerr << "cannot check for updates: no thread for it" << std::endl;
  }
}

bool ReminderRoad::setup_finished() const { return setup_finished_in(settings_.get()); }

void ReminderRoad::shut_down() {
  std::lock_guard lock(gate_->mutex);
  gate_->open = false;
}

}  // namespace quorvil::app
