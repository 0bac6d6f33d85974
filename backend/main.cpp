// Quorvia: the Quorvil tray app. Reads no options; the one argument it knows
// is internal, given by the app to the window host it starts.
#include "app/app.hpp"

int main(int argc, char** argv) {
  if (auto status = quorvil::app::run_window_host_if_asked(argc, argv)) return *status;
  return quorvil::app::run();
}
