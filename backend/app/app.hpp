#pragma once

// main_app_lib's entry point: builds the application and runs it.

#include <optional>

namespace quorvil::app {

// Builds the engine, the bridge, the services, the windows and the tray,
// then runs the GTK main loop until the app is asked to quit. Answers the
// process's exit status: 0 after "Quit Quorvil", 101 when the application
// could not be built or run (after one line on standard error).
int run();

// When the arguments are those the app gives the window host process it
// starts, runs that host until the app closes its socket and answers its exit
// status; otherwise answers nothing.
std::optional<int> run_window_host_if_asked(int argc, char** argv);

// When the command line asks for something other than starting the app
// (--version, --help, an unknown option), answers it and its exit status.
std::optional<int> answer_command_line(int argc, char** argv);

}  // namespace quorvil::app
