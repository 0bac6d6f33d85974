#pragma once

// The last step of a restart: the process replaces itself with a program.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace quorvil {

// execv(program) with no arguments. If the exec fails, one line goes to
// standard error and the process exits with 101.
inline std::function<void()> restart_action(std::filesystem::path program) {
  return [program = std::move(program)] {
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    ::execv(path.c_str(), argv);
    std::fprintf(stderr, "Restart failed: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
    std::fflush(stderr);
    std::_Exit(101);
  };
}

}  // namespace quorvil
