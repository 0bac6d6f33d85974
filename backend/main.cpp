// Quorvia: the Quorvil tray app. Knows --version and --help, and one internal
// argument, given by the app to the window host it starts.
#include "app/app.hpp"

int main(int argc, char** argv) {
  if (auto status = quorvil::app::run_window_host_if_asked(argc, argv)) return *status;
  if (auto status = quorvil::app::answer_command_line(argc, argv)) return *status;
  return quorvil::app::run();
}
