#include "platform/linux/page_host.hpp"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include "platform/linux/native_frame.hpp"
#include "platform/linux/socket_link.hpp"

extern char** environ;

namespace quorvil::linux_shell {

namespace {

using page_lifetime::HostRequest;

bool is_colour(const std::string& text) {
  static const std::regex pattern("#[0-9a-f]{6}");
  return std::regex_match(text, pattern);
}

struct Spawned {
  pid_t pid = -1;
  int fd = -1;
};

// Starts this executable again as a window host with one end of a socket
// pair as its descriptor 3. /proc/self/exe is the running program even when
// an update has replaced the file since, so both sides speak the same version.
std::optional<Spawned> spawn_window_host(std::string& error) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    error = std::string("cannot make a socket pair: ") + g_strerror(errno);
    return std::nullopt;
  }
  // Above 3, so that placing it at 3 in the child is a real dup2, which clears close-on-exec.
  int child_end = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
  ::close(pair[1]);
  if (child_end < 0) {
    error = std::string("cannot place the socket: ") + g_strerror(errno);
    ::close(pair[0]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, child_end, kWindowHostFd);
  std::string program = g_get_prgname() ? g_get_prgname() : "Quorvia";
  std::string fd_text = std::to_string(kWindowHostFd);
  char* argv[] = {program.data(), const_cast<char*>(kWindowHostArgument), fd_text.data(), nullptr};
  pid_t pid = -1;
  int status = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(child_end);
  if (status != 0) {
    error = std::string("cannot start the window host: ") + g_strerror(status);
    ::close(pair[0]);
    return std::nullopt;
  }
  return Spawned{pid, pair[0]};
}

// How long a released host's page may still finish what it was doing (the
// notification of a reminder it was handed just before) before it is let go.
constexpr guint kRetireGraceMs = 2000;

}  // namespace

struct PageHost::Host {
  std::uint64_t generation = 0;
  pid_t pid = -1;
  // The host has made its window; until then a shown window is the stand-in.
  bool ready = false;
  // It waited as the spare before the page was started in it.
  bool was_spare = false;
  std::shared_ptr<SocketLink> link;
  std::unique_ptr<page_lifetime::TrayEnd> end;
  unsigned retire_timer = 0;
};

PageHost::PageHost(const bridge::Router& router, bridge::EventHub& events, MainThread& main_thread,
                   PageHostOptions options)
    : router_(router),
      events_(events),
      main_thread_(main_thread),
      options_(std::move(options)),
      lifetime_([] { return page_lifetime::Clock::now(); }, options_.release_delay, options_.keep) {}

PageHost::~PageHost() {
  shut_down();
  for (auto& [pid, source] : children_) g_source_remove(source);
}

void PageHost::open() { apply(lifetime_.open()); }

void PageHost::prewarm() { apply(lifetime_.prewarm()); }

void PageHost::window_operation(bridge::Invocation call) {
  if (!host_) {
    call.reply.reject("window not found");
    return;
  }
  host_->end->window_operation(std::move(call));
}

void PageHost::apply(HostRequest request) {
  switch (request) {
    case HostRequest::none:
      break;
    case HostRequest::spawn_hidden:
    case HostRequest::spawn_shown:
      spawn(request == HostRequest::spawn_shown);
      if (request == HostRequest::spawn_shown) show_stand_in();
      break;
    case HostRequest::show:
      if (host_) host_->end->open();
      show_stand_in();
      break;
    case HostRequest::release:
      release();
      break;
  }
  rearm_timer();
}

void PageHost::keep_spare() {
  spare_wanted_ = true;
  schedule_spare();
}

void PageHost::schedule_spare() {
  if (!spare_wanted_ || spare_failed_ || spare_ || host_ || !retiring_.empty() || spare_timer_ != 0) return;
  spare_timer_ = g_timeout_add(
      static_cast<guint>(options_.spare_delay.count()),
      [](gpointer data) {
        auto* self = static_cast<PageHost*>(data);
        self->spare_timer_ = 0;
        // Only while no page runs: a page's host is the one in use, and a
        // released one is still on its way out.
        if (self->spare_ || self->host_ || !self->retiring_.empty()) return G_SOURCE_REMOVE;
        self->spare_ = self->launch();
        return G_SOURCE_REMOVE;
      },
      this);
}

void PageHost::spare_gone() {
  std::cerr << "window host: the spare host ended before it was used" << std::endl;
  drop_spare();
  spare_failed_ = true;
}

void PageHost::drop_spare() {
  if (!spare_) return;
  spare_->end->host_gone();
  spare_->link->close();
  spare_.reset();
}

void PageHost::spawn(bool visible) {
  const bool from_spare = spare_ != nullptr;
  std::unique_ptr<Host> host = from_spare ? std::move(spare_) : launch();
  if (!host) {
    lifetime_.host_exited();
    return;
  }
  host->was_spare = from_spare;
  host_ = std::move(host);
  host_->end->start(visible, background());
}

std::unique_ptr<PageHost::Host> PageHost::launch() {
  std::string error;
  auto spawned = spawn_window_host(error);
  if (!spawned) {
    std::cerr << error << std::endl;
    return nullptr;
  }
  auto host = std::make_unique<Host>();
  host->generation = next_generation_++;
  host->pid = spawned->pid;
  const std::uint64_t generation = host->generation;

  page_lifetime::TrayEnd::Handlers handlers;
  handlers.window_ready = [this, generation] {
    if (!host_ || host_->generation != generation) return;
    host_->ready = true;
    spare_failed_ = false;
  };
  handlers.visibility_changed = [this, generation](bool shown) {
    if (!host_ || host_->generation != generation) return;
    // The real window is on screen: the stand-in has done its part.
    if (shown) stand_in_.reset();
    lifetime_.set_visible(shown);
    rearm_timer();
  };
  handlers.background_changed = [this](const std::string& color) { remember_background(color); };
  handlers.diagnostic = [](const std::string& line) { std::cerr << "window host: " << line << std::endl; };

  // The link only reads on the main thread, while the record exists; the end
  // may send from any thread, so it holds the link weakly.
  Host* record = host.get();
  host->link = SocketLink::open(
      spawned->fd, main_thread_, [record](std::string_view bytes) { record->end->receive(bytes); },
      [this, generation] { host_gone(generation); });
  std::weak_ptr<SocketLink> weak_link = host->link;
  host->end = std::make_unique<page_lifetime::TrayEnd>(
      options_.window_label, router_, events_,
      [weak_link](std::string line) {
        if (auto link = weak_link.lock()) link->send(std::move(line));
      },
      std::move(handlers));

  struct Watch {
    PageHost* self;
    pid_t pid;
  };
  children_[spawned->pid] = g_child_watch_add_full(
      G_PRIORITY_DEFAULT, spawned->pid,
      [](GPid pid, gint, gpointer data) {
        auto* watch = static_cast<Watch*>(data);
        g_spawn_close_pid(pid);
        watch->self->child_exited(watch->pid);
      },
      new Watch{this, spawned->pid}, [](gpointer data) { delete static_cast<Watch*>(data); });
  return host;
}

void PageHost::show_stand_in() {
  if (!host_ || host_->ready || stand_in_) return;
  // A Wayland compositor places every window itself, so the stand-in and the
  // host's window would come up in different places and the window would
  // jump when one replaces the other; there the host's window is the first frame.
  if (on_wayland()) return;
  stand_in_ = std::make_unique<StandInFrame>(options_.frame, options_.icon, background());
}

void PageHost::release() {
  stand_in_.reset();
  if (!host_) return;
  // From now on reminders take the back end's road; the page may still
  // finish the ones it was handed before, and then the host is let go.
  host_->end->retire();
  struct Retiring {
    PageHost* self;
    std::uint64_t generation;
  };
  host_->retire_timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kRetireGraceMs,
      [](gpointer data) {
        auto* retiring = static_cast<Retiring*>(data);
        retiring->self->let_go(retiring->generation, true);
        return G_SOURCE_REMOVE;
      },
      new Retiring{this, host_->generation}, [](gpointer data) { delete static_cast<Retiring*>(data); });
  retiring_.push_back(std::move(host_));
}

void PageHost::let_go(std::uint64_t generation, bool from_timer) {
  auto it = std::find_if(retiring_.begin(), retiring_.end(),
                         [generation](const auto& host) { return host->generation == generation; });
  if (it == retiring_.end()) return;
  auto host = std::move(*it);
  retiring_.erase(it);
  if (host->retire_timer != 0 && !from_timer) g_source_remove(host->retire_timer);
  // Closing our end makes the host leave its main loop and exit.
  host->end->host_gone();
  host->link->close();
}

void PageHost::host_gone(std::uint64_t generation) {
  if (spare_ && spare_->generation == generation) return spare_gone();
  if (!host_ || host_->generation != generation) return let_go(generation, false);
  const bool spare_failed_to_start = host_->was_spare && !host_->ready;
  host_->end->host_gone();
  host_->link->close();
  host_.reset();
  // A spare can die unnoticed just before the page is started in it (or be
  // unable to start it): the page it was to hold gets a host of its own, once.
  if (spare_failed_to_start) {
    std::cerr << "window host: the spare host ended while starting the page; starting another" << std::endl;
    spare_failed_ = true;
    if (auto fresh = launch()) {
      host_ = std::move(fresh);
      host_->end->start(lifetime_.visible(), background());
      rearm_timer();
      return;
    }
  }
  stand_in_.reset();
  lifetime_.host_exited();
  rearm_timer();
}

void PageHost::child_exited(pid_t pid) {
  children_.erase(pid);
  if (spare_ && spare_->pid == pid) return spare_gone();
  if (host_ && host_->pid == pid) host_gone(host_->generation);
  for (const auto& host : retiring_) {
    if (host->pid == pid) {
      let_go(host->generation, false);
      break;
    }
  }
  // The page's host has gone for good: a spare waits for the next one.
  if (!children_.empty()) return;
  schedule_spare();
}

void PageHost::rearm_timer() {
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = 0;
  auto at = lifetime_.release_at();
  if (!at) return;
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(*at - page_lifetime::Clock::now());
  auto ms = static_cast<guint>(std::max<std::int64_t>(0, wait.count()));
  timer_ = g_timeout_add(
      ms,
      [](gpointer data) {
        auto* self = static_cast<PageHost*>(data);
        self->timer_ = 0;
        self->apply(self->lifetime_.poll());
        return G_SOURCE_REMOVE;
      },
      this);
}

void PageHost::shut_down() {
  if (timer_ != 0) g_source_remove(timer_);
  timer_ = 0;
  spare_wanted_ = false;
  if (spare_timer_ != 0) g_source_remove(spare_timer_);
  spare_timer_ = 0;
  drop_spare();
  release();
  while (!retiring_.empty()) let_go(retiring_.front()->generation, false);
  // Wait (a little) for every host started to be gone, so a restart or the
  // next launch finds nothing of this one left.
  gint64 deadline = g_get_monotonic_time() + 3 * G_USEC_PER_SEC;
  while (!children_.empty() && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(10 * 1000);
  }
  for (auto& [pid, source] : children_) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    g_source_remove(source);
  }
  children_.clear();
}

std::optional<std::string> PageHost::remembered_background() const {
  std::ifstream in(options_.background_file);
  std::string color;
  if (in && std::getline(in, color) && is_colour(color)) return color;
  return std::nullopt;
}

std::string PageHost::background() const {
  return remembered_background().value_or(kDefaultBackground);
}

void PageHost::remember_background(const std::string& color) {
  if (!is_colour(color) || options_.background_file.empty()) return;
  if (remembered_background() == color) return;
  std::error_code error;
  std::filesystem::create_directories(options_.background_file.parent_path(), error);
  auto temporary = options_.background_file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << color << '\n';
    if (!out.flush()) return;
  }
  std::filesystem::rename(temporary, options_.background_file, error);
}

}  // namespace quorvil::linux_shell
