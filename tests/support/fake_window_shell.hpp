/*
 * Stands in for the platform window shell with a map of plain records keyed by label. create
 * copies the spec into a WindowState and counts one page load unless the page is lazy. show, hide,
 * set_focus and request_close change those records and log "<verb> <label>" into calls;
 * request_close asks the installed close handler and erases the record unless it answers prevent.
 * Nothing runs in the background, so tests can read windows and calls directly after each step.
 */
#pragma once

// An in-memory WindowShell: windows are records, close requests run the
// installed handler, and every call is logged for the tests to inspect.

#include <map>
#include <string>
#include <vector>

#include "platform/window_shell.hpp"

namespace quorvil::testing {

class FakeWindowShell : public WindowShell {
 public:
  struct Window {
    WindowSpec spec;
    WindowState state;
    CloseHandler on_close;
    int page_loads = 0;
  };

  bool fail_create = false;
  std::vector<std::string> calls;
  std::map<std::string, Window> windows;

  bool exists(const std::string& label) const override { return windows.contains(label); }

  // The attempt is logged before any check, so a refused or duplicate create still appears in
  // calls; an existing label is never overwritten.
  bool create(const WindowSpec& spec) override {
    calls.push_back("create " + spec.label);
    if (fail_create || windows.contains(spec.label)) return false;
    Window w;
    w.spec = spec;
    w.state.label = spec.label;
    w.state.title = spec.title;
    w.state.inner_width = w.state.outer_width = spec.width;
    w.state.inner_height = w.state.outer_height = spec.height;
    w.state.visible = spec.visible;
    w.state.resizable = spec.resizable;
    w.state.decorated = spec.decorated;
    // A lazy page counts as not yet loaded (0); otherwise creation counts as one load.
    w.page_loads = spec.lazy_page ? 0 : 1;
    windows.emplace(spec.label, std::move(w));
    return true;
  }

  void on_close_requested(const std::string& label, CloseHandler handler) override {
    // at throws std::out_of_range for an unknown label, so a handler can only be installed after
    // create succeeded.
    windows.at(label).on_close = std::move(handler);
  }

  bool show(const std::string& label) override { return set_visible(label, true, "show"); }
  bool hide(const std::string& label) override { return set_visible(label, false, "hide"); }

  bool set_focus(const std::string& label) override {
    calls.push_back("set_focus " + label);
    auto it = windows.find(label);
    if (it == windows.end()) return false;
    // Only one window holds focus: every record is cleared first.
    for (auto& [l, w] : windows) w.state.focused = false;
    it->second.state.focused = true;
    return true;
  }

  bool request_close(const std::string& label) override {
    calls.push_back("request_close " + label);
    auto it = windows.find(label);
    if (it == windows.end()) return false;
    // A prevented close still returns true, as the request was handled; with no handler the window
    // is removed.
    if (it->second.on_close && it->second.on_close(label) == CloseDecision::prevent) return true;
    windows.erase(it);
    return true;
  }

  bool toggle_maximize(const std::string& label) override {
    auto it = windows.find(label);
    if (it == windows.end()) return false;
    it->second.state.maximized = !it->second.state.maximized;
    return true;
  }

  std::optional<WindowState> state(const std::string& label) const override {
    auto it = windows.find(label);
    if (it == windows.end()) return std::nullopt;
    return it->second.state;
  }

  std::vector<std::string> labels() const override {
    std::vector<std::string> out;
    for (const auto& [label, w] : windows) out.push_back(label);
    return out;
  }

 private:
  bool set_visible(const std::string& label, bool visible, const char* what) {
    calls.push_back(std::string(what) + " " + label);
    auto it = windows.find(label);
    if (it == windows.end()) return false;
    it->second.state.visible = visible;
    return true;
  }
};

}  // namespace quorvil::testing
