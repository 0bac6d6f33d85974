#pragma once

// The windows of the app as the core sees them: each is a top-level window
// holding one webview, known by its label. The platform layer implements this
// over its toolkit; tests use a fake. Every call is made on the main thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvil {

struct WindowSpec {
  std::string label;
  std::string page;  // path of the app page, e.g. "index.html"
  std::string title;
  int width = 800;   // inner size, logical pixels
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool decorated = true;
  bool centered = true;
  bool visible = true;
  // Load the page only when the window is first shown.
  bool lazy_page = false;
};

struct WindowState {
  std::string label;
  std::string title;
  int x = 0, y = 0;  // outer position, logical pixels
  int inner_width = 0, inner_height = 0;
  int outer_width = 0, outer_height = 0;
  double scale_factor = 1.0;
  bool visible = false;
  bool focused = false;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool decorated = true;
  bool resizable = true;
};

enum class CloseDecision { allow, prevent };

class WindowShell {
 public:
  using CloseHandler = std::function<CloseDecision(const std::string& label)>;

  virtual ~WindowShell() = default;

  virtual bool exists(const std::string& label) const = 0;
  // Creates the window and loads its page. False when the label is taken or
  // the window cannot be made.
  virtual bool create(const WindowSpec& spec) = 0;
  // Called when the user or the page asks the window to close.
  virtual void on_close_requested(const std::string& label, CloseHandler handler) = 0;

  // Each answers false when there is no such window.
  virtual bool show(const std::string& label) = 0;
  virtual bool hide(const std::string& label) = 0;
  virtual bool set_focus(const std::string& label) = 0;
  // Asks the window to close, as its title bar's close button does.
  virtual bool request_close(const std::string& label) = 0;
  virtual bool toggle_maximize(const std::string& label) = 0;

  virtual std::optional<WindowState> state(const std::string& label) const = 0;
  virtual std::vector<std::string> labels() const = 0;
};

}  // namespace quorvil
