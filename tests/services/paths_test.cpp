/*
 * Checks that the data and cache folders use the XDG variables only when they hold an absolute
 * path, and otherwise fall back to folders under HOME; the given id is appended in every case.
 */
#include "services/paths.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace quorvil::services {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
 public:
  // Remembers the old value before changing it, keeping unset apart from empty, and a null value
  // unsets the variable. Only the name pointer is kept, so it must outlive the object.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PathsTest, AnXdgFolderIsTakenOnlyWhenItIsAbsolute) {
  ScopedVariable home("HOME", "/home/ada");
  struct Case {
    const char* value;
    const char* data;
    const char* cache;
  };
  // Both variables get the same value in each case, so an absolute /srv/x yields /srv/x/id for
  // both folders. Unset, empty and relative values all give the HOME defaults.
  for (const Case& c : {Case{"/srv/x", "/srv/x/id", "/srv/x/id"},
                        Case{nullptr, "/home/ada/.local/share/id", "/home/ada/.cache/id"},
                        Case{"", "/home/ada/.local/share/id", "/home/ada/.cache/id"},
                        Case{"relative/dir", "/home/ada/.local/share/id", "/home/ada/.cache/id"}}) {
    // Declared inside the loop so that each case's values are restored before the next case sets
    // its own.
    ScopedVariable data("XDG_DATA_HOME", c.value);
    ScopedVariable cache("XDG_CACHE_HOME", c.value);
    EXPECT_EQ(data_directory("id"), c.data) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(cache_directory("id"), c.cache) << (c.value ? c.value : "(unset)");
  }
}

}  // namespace
}  // namespace quorvil::services
