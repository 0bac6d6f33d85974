#pragma once

// main_app_lib's entry point: builds the application and runs it.

namespace quorvil::app {

// Builds the engine, the bridge, the services, the windows and the tray,
// then runs the GTK main loop until the app is asked to quit. Answers the
// process's exit status: 0 after "Quit Quorvil", 101 when the application
// could not be built or run (after one line on standard error).
int run();

}  // namespace quorvil::app
