/*
 * Wraps a socket descriptor in a shared object that runs on GLib unix-fd sources. A read source
 * added in start drains the socket into `received` until it would block. send posts bytes to the
 * main thread, where they join `outgoing_`; flush then writes as much as the socket takes and adds
 * a one-shot write source to resume. End of stream or any other error goes through fail, which
 * closes everything before calling `closed`.
 */
#include "platform/linux/socket_link.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace quorvil::linux_shell {

// Construction goes through here so that the object is always owned by a shared_ptr, which
// on_readable's shared_from_this and send's weak_from_this rely on.
std::shared_ptr<SocketLink> SocketLink::open(int fd, MainThread& main_thread, Received received, Closed closed) {
  std::shared_ptr<SocketLink> link(new SocketLink(fd, main_thread, std::move(received), std::move(closed)));
  link->start();
  return link;
}

SocketLink::SocketLink(int fd, MainThread& main_thread, Received received, Closed closed)
    : fd_(fd), main_thread_(main_thread), received_(std::move(received)), closed_(std::move(closed)) {}

SocketLink::~SocketLink() { close(); }

void SocketLink::start() {
  int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  read_source_ = g_unix_fd_add(fd_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                               reinterpret_cast<GUnixFDSourceFunc>(&SocketLink::on_readable), this);
}

void SocketLink::send(std::string bytes) {
  // Only a weak reference travels with the bytes, so a link destroyed before the posted task runs
  // just drops them.
  std::weak_ptr<SocketLink> weak = weak_from_this();
  main_thread_.post([weak, bytes = std::move(bytes)]() mutable {
    auto link = weak.lock();
    if (!link || !link->is_open()) return;
    link->outgoing_.append(bytes);
    link->flush();
  });
}

void SocketLink::flush() {
  while (!outgoing_.empty()) {
    auto written = ::write(fd_, outgoing_.data(), outgoing_.size());
    if (written > 0) {
      outgoing_.erase(0, static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    // The socket is full. The rest stays queued, and a single G_IO_OUT source (never a second one)
    // resumes the flush.
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (write_source_ == 0) {
        write_source_ = g_unix_fd_add(fd_, G_IO_OUT, reinterpret_cast<GUnixFDSourceFunc>(&SocketLink::on_writable),
                                      this);
      }
      return;
    }
    // Any other error, and also a write of zero bytes, ends the link through fail.
    fail();
    return;
  }
}

int SocketLink::on_writable(int, unsigned, void* self) {
  auto* link = static_cast<SocketLink*>(self);
  // Cleared first because returning G_SOURCE_REMOVE ends this source. If the socket is still full,
  // flush adds a fresh one.
  link->write_source_ = 0;
  link->flush();
  return G_SOURCE_REMOVE;
}

int SocketLink::on_readable(int, unsigned, void* self) {
  auto* link = static_cast<SocketLink*>(self);
  auto keep = link->shared_from_this();  // `received` may drop the last other reference
  std::array<char, 65536> buffer;
  for (;;) {
    auto n = ::read(link->fd_, buffer.data(), buffer.size());
    if (n > 0) {
      link->received_(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      // `received` may have closed the link. The descriptor is gone then, so reading stops.
      if (!link->is_open()) return G_SOURCE_REMOVE;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
    link->read_source_ = 0;  // this source ends with the return below
    link->fail();
    return G_SOURCE_REMOVE;
  }
}

void SocketLink::fail() {
  // `closed_` is taken out before close, so it runs at most once, and only after the link is
  // already closed and is_open is false.
  Closed closed = std::move(closed_);
  closed_ = nullptr;
  close();
  if (closed) closed();
}

void SocketLink::close() {
  if (read_source_ != 0) g_source_remove(read_source_);
  if (write_source_ != 0) g_source_remove(write_source_);
  read_source_ = write_source_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  outgoing_.clear();
}

}  // namespace quorvil::linux_shell
