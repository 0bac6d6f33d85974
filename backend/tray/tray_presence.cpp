#include "tray/tray_presence.hpp"

#include <utility>

namespace quorvil::tray {

TrayPresence::TrayPresence(Parts parts) : parts_(std::move(parts)) {}

void TrayPresence::host_changed(bool present) {
  known_ = present ? Known::present : Known::absent;
  if (present) settled_ = true;  // the icon is reachable: nothing to show
  report(present);
}

void TrayPresence::start_up_wait_over() {
  if (settled_) return;
  settled_ = true;
  // No answer at all in the whole wait counts as no host: a watcher that
  // cannot say so in that time cannot show the icon either.
  if (known_ == Known::not_yet) known_ = Known::absent;
  if (known_ == Known::present) return;
  report(false);
  if (parts_.write_line) parts_.write_line(kNoHostLine);
  if (parts_.show_settings_window) parts_.show_settings_window();
}

void TrayPresence::report(bool host) {
  if (reported_.exchange(host) == host) return;
  if (parts_.pages) parts_.pages->emit(std::string(kTrayStatusEvent), Json{{"host", host}});
}

void TrayPresence::register_with(bridge::Router& router) {
  router.add_command(std::string(kTrayStatusCommand), [this](bridge::Invocation call) {
    call.reply.resolve(Json{{"host", host()}});
  });
}

}  // namespace quorvil::tray
