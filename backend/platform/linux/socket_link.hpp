#pragma once

// One end of a stream socket on the GLib main loop: what arrives is handed
// over as bytes, on the main thread; what is sent (from any thread) is queued
// and written without blocking the loop, in the order it was sent. When the
// other end closes (or the socket fails) `closed` is called once.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/main_thread.hpp"

namespace quorvil::linux_shell {

class SocketLink : public std::enable_shared_from_this<SocketLink> {
 public:
  using Received = std::function<void(std::string_view bytes)>;
  using Closed = std::function<void()>;

  // Takes ownership of `fd` and makes it non-blocking.
  static std::shared_ptr<SocketLink> open(int fd, MainThread& main_thread, Received received, Closed closed);
  ~SocketLink();
  SocketLink(const SocketLink&) = delete;
  SocketLink& operator=(const SocketLink&) = delete;

  // Queues `bytes` for the other end. Any thread; dropped once closed.
  void send(std::string bytes);
  // Closes the socket now (main thread); `closed` is not called.
  void close();
  bool is_open() const { return fd_ >= 0; }

 private:
  SocketLink(int fd, MainThread& main_thread, Received received, Closed closed);
  void start();
  void flush();
  void fail();
  static int on_readable(int fd, unsigned condition, void* self);
  static int on_writable(int fd, unsigned condition, void* self);

  int fd_;
  MainThread& main_thread_;
  Received received_;
  Closed closed_;
  unsigned read_source_ = 0;
  unsigned write_source_ = 0;
  std::string outgoing_;
};

}  // namespace quorvil::linux_shell
