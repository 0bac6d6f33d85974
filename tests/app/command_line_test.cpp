/*
 * Tests answer_command_line. It returns no status when the app should start, 0 after printing the
 * version or usage, and 2 after a one-line refusal on the error stream.
 */
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace quorvil::app {
namespace {

struct Answer {
  std::optional<int> status;
  std::string out;
  std::string err;
};

// Runs the parser with version "2.1.10" against string streams and captures the returned status
// and both outputs.
Answer ask(std::vector<const char*> arguments) {
  std::ostringstream out, err;
  auto status = answer_command_line(arguments, "2.1.10", out, err);
  return {status, out.str(), err.str()};
}

TEST(CommandLine, NoArgumentsStartTheAppAndOptionsAnswerWithoutStartingIt) {
  EXPECT_EQ(ask({}).status, std::nullopt);
  // As the login item starts it.
  auto login = ask({"--flag1", "--flag2"});
  EXPECT_EQ(login.status, std::nullopt);
  EXPECT_EQ(login.err, "");

  auto version = ask({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Quorvil 2.1.10\n");

  for (const char* help : {"--help", "-h"}) {
    auto answer = ask({help});
    EXPECT_EQ(answer.status, 0) << help;
    EXPECT_TRUE(answer.out.starts_with("Usage: Quorvia [--version | --help]\n")) << answer.out;
    EXPECT_EQ(answer.err, "");
  }
}

TEST(CommandLine, AnythingElseIsRefusedWithOneLine) {
  struct Case {
    std::vector<const char*> arguments;
    std::string line;
  };
  // Only one recognized argument is answered. Combined options, an empty argument, one of the
  // login flags alone, or a file path are all refused, and the refusal quotes the first argument.
  const Case cases[] = {
      {{"--verbose"}, "Quorvia: unknown option '--verbose' (Quorvia --help lists the options)\n"},
      {{"--version", "--help"}, "Quorvia: unknown option '--version' (Quorvia --help lists the options)\n"},
      {{""}, "Quorvia: unknown option '' (Quorvia --help lists the options)\n"},
      {{"--flag1"}, "Quorvia: unknown option '--flag1' (Quorvia --help lists the options)\n"},
      {{"/home/me/file.txt"}, "Quorvia: unknown option '/home/me/file.txt' (Quorvia --help lists the options)\n"},
  };
  for (const auto& c : cases) {
    auto answer = ask(c.arguments);
    EXPECT_EQ(answer.status, 2);
    EXPECT_EQ(answer.err, c.line);
    EXPECT_EQ(answer.out, "");
  }
}

}  // namespace
}  // namespace quorvil::app
