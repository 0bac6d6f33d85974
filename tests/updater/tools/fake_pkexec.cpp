// A stand-in for pkexec in the updater's tests: installed set-user-ID root by
// the test, it records who called it, becomes root and runs its arguments
// with a cleaned environment, as pkexec does once the administrator approved.
// With FAKE_PKEXEC_REFUSE set it ends with 126, as pkexec does when the
// prompt is dismissed.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 127;
  if (const char* log = std::getenv("FAKE_PKEXEC_LOG")) {
    if (FILE* file = std::fopen(log, "a")) {
      std::fprintf(file, "caller uid %u\n", static_cast<unsigned>(::getuid()));
      std::fclose(file);
    }
  }
  if (std::getenv("FAKE_PKEXEC_REFUSE")) return 126;
  if (::setgid(0) != 0 || ::setuid(0) != 0) return 127;
  // Only the automation build's helper reads the test's release key.
  const char* key = std::getenv("QUORVIL_TEST_UPDATE_PUBKEY");
  std::string kept = key ? key : "";
  ::clearenv();
  ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
  if (!kept.empty()) ::setenv("QUORVIL_TEST_UPDATE_PUBKEY", kept.c_str(), 1);
  ::execv(argv[1], argv + 1);
  return 127;
}
