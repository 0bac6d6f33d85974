#include "platform/linux/clock_watch.hpp"

#include <glib-unix.h>
#include <glib.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <utility>

namespace quorvil::linux_shell {

namespace {

// Far enough ahead that the timer itself never fires in a session; when it
// does, it is armed again.
constexpr time_t kArmedAheadSeconds = 10LL * 365 * 24 * 3600;

bool arm(int fd) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  itimerspec spec{};
  spec.it_value.tv_sec = now.tv_sec + kArmedAheadSeconds;
  return timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

bool names_the_zone(std::string_view name) {
  return name == "localtime" || name == "timezone";
}

}  // namespace

struct ClockWatch::State {
  std::function<void()> on_changed;
  int timer_fd = -1;
  int inotify_fd = -1;
  GSource* timer_source = nullptr;
  GSource* inotify_source = nullptr;

  ~State() {
    for (GSource* source : {timer_source, inotify_source}) {
      if (!source) continue;
      g_source_destroy(source);
      g_source_unref(source);
    }
    if (timer_fd >= 0) ::close(timer_fd);
    if (inotify_fd >= 0) ::close(inotify_fd);
  }

  // A source on the thread-default main context that calls `ready` while `fd` can be read.
  GSource* attach(int fd, GUnixFDSourceFunc ready) {
    GSource* source = g_unix_fd_source_new(fd, G_IO_IN);
    g_source_set_callback(source, G_SOURCE_FUNC(ready), this, nullptr);
    g_source_attach(source, g_main_context_get_thread_default());
    return source;
  }

  void watch_clock() {
    timer_fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer_fd < 0) return;
    if (!arm(timer_fd)) {
      ::close(timer_fd);
      timer_fd = -1;
      return;
    }
    timer_source = attach(timer_fd, &State::on_timer);
  }

  void watch_zone(const std::filesystem::path& folder) {
    inotify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_fd < 0) return;
    // /etc/localtime is usually a link that is replaced, not written: the
    // folder's entries are watched, not the file.
    constexpr std::uint32_t kEvents = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_ONLYDIR;
    if (inotify_add_watch(inotify_fd, folder.c_str(), kEvents) < 0) {
      ::close(inotify_fd);
      inotify_fd = -1;
      return;
    }
    inotify_source = attach(inotify_fd, &State::on_inotify);
  }

  static gboolean on_timer(gint fd, GIOCondition, gpointer data) {
    auto* state = static_cast<State*>(data);
    std::uint64_t expirations = 0;
    // A clock set cancels the timer: the read fails with ECANCELED. Either
    // way the timer is armed again, from the new time.
    bool set = ::read(fd, &expirations, sizeof expirations) < 0 && errno == ECANCELED;
    if (!arm(fd)) return G_SOURCE_REMOVE;
    if (set && state->on_changed) state->on_changed();
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_inotify(gint fd, GIOCondition, gpointer data) {
    auto* state = static_cast<State*>(data);
    alignas(inotify_event) char buffer[4096];
    bool zone = false;
    for (;;) {
      ssize_t length = ::read(fd, buffer, sizeof buffer);
      if (length <= 0) break;
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && names_the_zone(event->name)) zone = true;
        if (event->mask & IN_Q_OVERFLOW) zone = true;  // events were lost: assume the worst
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if (zone && state->on_changed) state->on_changed();
    return G_SOURCE_CONTINUE;
  }
};

ClockWatch::ClockWatch(std::function<void()> on_changed) : ClockWatch(std::move(on_changed), "/etc") {}

ClockWatch::ClockWatch(std::function<void()> on_changed, const std::filesystem::path& zone_folder)
    : state_(std::make_unique<State>()) {
  state_->on_changed = std::move(on_changed);
  state_->watch_clock();
  state_->watch_zone(zone_folder);
}

ClockWatch::~ClockWatch() = default;

bool ClockWatch::watches_clock() const {
  return state_->timer_fd >= 0;
}

bool ClockWatch::watches_zone() const {
  return state_->inotify_fd >= 0;
}

}  // namespace quorvil::linux_shell
