/*
 * Checks how the environment of a login shell is captured, parsed and kept. The parsing tests give
 * raw output to the POSIX and Windows parsers directly. The caching tests replace the clock and
 * the process runner, so they can count runs and move time without waiting, and the final two
 * start real scripts through SHELL. Where a shell is unusable, the expected answer is the
 * program's own environment, not an error.
 */
#include "pty_bridge/shell_environment.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "platform/program_environment.hpp"
#include "support/temp_dir.hpp"

namespace marplune::pty_bridge {
namespace {

using namespace std::chrono_literals;

// Time stands still until a test sets elapsed, so the age of a capture is exact and does not
// depend on how fast the machine is.
class ManualClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point now() const override { return start_ + elapsed; }
  std::int64_t wall_millis() const override { return 0; }
  std::chrono::steady_clock::duration elapsed{0};

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// Mimics a capture: whatever the profile printed, the marker, then the entries, each ended by a
// NUL. Since NUL cannot occur in a variable, values may contain line breaks.
std::string captured_output(std::string_view junk, std::initializer_list<std::string_view> entries) {
  std::string text(junk);
  text += kEnvironmentMarker;
  for (auto entry : entries) {
    text += entry;
    text += '\0';
  }
  return text;
}

// Text before the marker is ignored even if it looks like a variable, as "A=not this" does. An
// entry is split at its first "=", so "A=b=c" gives the value "b=c". PWD, OLDPWD, SHLVL and _
// describe the capturing shell itself and are left out. Without a marker the result is
// std::nullopt, which is not the same as an empty environment.
TEST(ShellEnvironment, ParsesTheVariablesAfterTheMarker) {
  const struct {
    const char* name;
    std::string output;
    std::optional<Environment> expected;
  } cases[] = {
      {"plain", captured_output("", {"A=1", "PATH=/opt/bin:/usr/bin"}),
       Environment{{"A", "1"}, {"PATH", "/opt/bin:/usr/bin"}}},
      {"profile noise is skipped", captured_output("Welcome!\nA=not this\n", {"A=1"}), Environment{{"A", "1"}}},
      {"values keep '=' and line breaks", captured_output("", {"A=b=c", "MULTI=line one\nline two", "EMPTY="}),
       Environment{{"A", "b=c"}, {"EMPTY", ""}, {"MULTI", "line one\nline two"}}},
      {"the shell's own variables are dropped",
       captured_output("", {"PWD=/x", "OLDPWD=/y", "SHLVL=2", "_=/usr/bin/env", "KEEP=1"}), Environment{{"KEEP", "1"}}},
      {"entries without a name are skipped", captured_output("", {"=C:=C:\\", "no-equals", "", "B=2"}),
       Environment{{"B", "2"}}},
      {"later entry wins", captured_output("", {"A=1", "A=2"}), Environment{{"A", "2"}}},
      {"no trailing NUL", std::string(kEnvironmentMarker).append("A=1"), Environment{{"A", "1"}}},
      {"no marker", "A=1\nB=2\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_captured_environment(c.output), c.expected) << c.name;
}

// This output has no marker and is split by lines, so the parser returns an environment in any
// case, an empty one for empty output. Bytes that are not valid UTF-8 are replaced by U+FFFD, as
// the \xff in the N row shows.
TEST(WindowsShellEnvironment, ParsesTheOutputOfSet) {
  EXPECT_EQ(windows_capture_argv(), (std::vector<std::string>{"cmd.exe", "/C", "set"}));
  const struct {
    std::string output;
    Environment expected;
  } rows[] = {
      {"PROMPT=$P$G\r\n", {{"PROMPT", "$P$G"}}},
      {"A=b=c\r\nB=\r\n", {{"A", "b=c"}, {"B", ""}}},
      // Names with a blank, empty names and lines without "=" are skipped.
      {"MY VAR=1\r\n=C:=C:\\\r\nno equals sign\r\nOK=1", {{"OK", "1"}}},
      // CRLF and LF lines alike; values are not trimmed; a lone "\r" inside a line stays.
      {"ComSpec=C:\\Windows\\cmd.exe\r\nPath=C:\\bin \nX=a\rb\r\n",
       {{"ComSpec", "C:\\Windows\\cmd.exe"}, {"Path", "C:\\bin "}, {"X", "a\rb"}}},
      {"A=1\r\nA=2\r\n", {{"A", "2"}}},
      {"N=caf\xc3\xa9 \xff\r\n", {{"N", "caf\u00e9 \ufffd"}}},
      {"", {}},
  };
  for (const auto& row : rows) EXPECT_EQ(parse_windows_set_output(row.output), row.expected) << row.output;
}

// A bare name such as "zsh" is not accepted. The fallback may differ between machines, so the loop
// asks only for some absolute path.
TEST(ShellEnvironment, LoginShellComesFromShellWhenItIsAnAbsolutePath) {
  EXPECT_EQ(login_shell({{"SHELL", "/usr/bin/fish"}}), "/usr/bin/fish");
  for (const Environment& environment : {Environment{}, Environment{{"SHELL", ""}}, Environment{{"SHELL", "zsh"}}}) {
    EXPECT_TRUE(login_shell(environment).starts_with('/'));
  }
}

// Stands in for starting a process. The counter is shared, so the copy inside the runner and the
// test see the same number, but output and delay are copied when runner() is called and must be
// set before that.
struct CountingRunner {
  std::shared_ptr<std::atomic<int>> runs = std::make_shared<std::atomic<int>>(0);
  platform::RunOutput output;
  std::chrono::milliseconds delay{0};

  CaptureRunner runner() const {
    return [runs = runs, output = output, delay = delay](const std::vector<std::string>& argv,
                                                         const platform::RunOptions& options) {
      // Checked on each run: the shell is started as a login shell, in a session of its own and
      // with a time limit, so a profile that waits cannot block the program for good.
      EXPECT_EQ(argv.at(1), "-l");
      EXPECT_TRUE(options.new_session);
      EXPECT_TRUE(options.time_limit);
      ++*runs;
      std::this_thread::sleep_for(delay);
      return std::expected<platform::RunOutput, std::string>(output);
    };
  }
};

// A capture is reused while it is younger than 600 s and renewed at exactly 600 s. The age counts
// from the latest run: after the second run at 600 s, 1199 s is 599 s old and still kept, and 1200
// s brings the third.
TEST(ShellEnvironment, CaptureIsKeptForSixHundredSeconds) {
  auto clock = std::make_shared<ManualClock>();
  CountingRunner counting;
  counting.output.stdout_text = captured_output("", {"FROM_SHELL=1"});
  ShellEnvironment shell({clock, counting.runner()});
  const struct {
    std::chrono::steady_clock::duration at;
    int runs;
  } steps[] = {{0s, 1}, {10s, 1}, {599900ms, 1}, {600s, 2}, {1199s, 2}, {1200s, 3}};
  for (const auto& step : steps) {
    clock->elapsed = step.at;
    EXPECT_EQ(shell.capture(), (Environment{{"FROM_SHELL", "1"}}));
    EXPECT_EQ(*counting.runs, step.runs) << std::chrono::duration<double>(step.at).count();
  }
}

// The first two cases print a usable environment, yet the exit code or the time limit makes it
// void. The second capture with a count of 1 shows that the fallback is kept like a good result,
// so a broken shell is not started again on every call.
TEST(ShellEnvironment, UnusableShellFallsBackToTheProgramsOwnEnvironmentAndKeepsIt) {
  const struct {
    const char* name;
    int exit_code;
    bool timed_out;
    std::string stdout_text;
  } cases[] = {
      {"non-zero exit", 1, false, captured_output("", {"A=1"})},
      {"time limit", 0, true, captured_output("", {"A=1"})},
      {"no marker", 0, false, "A=1"},
  };
  const testing::ScopedEnv marker_variable("MARPLUNE_TEST_OWN", "own");
  for (const auto& c : cases) {
    CountingRunner counting;
    counting.output = {c.exit_code, c.timed_out, c.stdout_text, ""};
    ShellEnvironment shell({std::make_shared<ManualClock>(), counting.runner()});
    EXPECT_EQ(shell.capture(), platform::program_environment()) << c.name;
    EXPECT_EQ(shell.capture(), platform::program_environment()) << c.name;
    EXPECT_EQ(*counting.runs, 1) << c.name;
  }
  // Here the runner itself reports an error, as when the shell cannot be started at all, and not a
  // run that ended badly.
  ShellEnvironment unstartable({std::make_shared<ManualClock>(), [](const auto&, const auto&) {
                                  return std::expected<platform::RunOutput, std::string>(std::unexpect, "not found");
                                }});
  EXPECT_EQ(unstartable.capture().at("MARPLUNE_TEST_OWN"), "own");
}

TEST(ShellEnvironment, CallersArrivingTogetherShareOneRun) {
  CountingRunner counting;
  counting.output.stdout_text = captured_output("", {"A=1"});
  // Holds the first run open long enough for the other threads to arrive during it. A thread that
  // comes later finds the kept result, as the clock does not move, so the count is 1 either way.
  counting.delay = 100ms;
  ShellEnvironment shell({std::make_shared<ManualClock>(), counting.runner()});
  std::vector<std::thread> callers;
  std::atomic<int> matching{0};
  for (int i = 0; i < 8; ++i) {
    // The threads only add to an atomic; the checks wait until they have been joined.
    callers.emplace_back([&] { matching += shell.capture() == Environment{{"A", "1"}} ? 1 : 0; });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(*counting.runs, 1);
  EXPECT_EQ(matching, 8);
}

// A real login shell run: profile noise on stdout, a variable only the profile sets, and the
// capturing shell's own variables left out.
TEST(ShellEnvironment, CapturesWhatTheLoginShellsProfileSets) {
  const testing::TempDir folder;
  // The script plays both shell and profile. It exits with 9 unless it is called as "-l -c
  // command", then passes the command on to /bin/sh, which inherits FROM_PROFILE. A wrong call
  // would lead to the fallback, and the lookup of FROM_PROFILE would fail.
  const auto shell = folder.write("login-shell",
                                  "#!/bin/sh\n"
                                  "echo 'profile says hello'\n"
                                  "export FROM_PROFILE=yes\n"
                                  "[ \"$1\" = -l ] && [ \"$2\" = -c ] || exit 9\n"
                                  "exec /bin/sh -c \"$3\"\n");
  ::chmod(shell.c_str(), 0755);
  // Set before the capture object exists, so the script is already the login shell when it is
  // looked up.
  const testing::ScopedEnv login("SHELL", shell.string());
  ShellEnvironment capture;
  const auto variables = capture.capture();
  EXPECT_EQ(variables.at("FROM_PROFILE"), "yes");
  EXPECT_EQ(variables.at("SHELL"), shell.string());
  for (const char* dropped : {"PWD", "OLDPWD", "SHLVL", "_"}) EXPECT_FALSE(variables.contains(dropped)) << dropped;
}

TEST(ShellEnvironment, LoginShellThatHangsIsAbandonedForTheProgramsEnvironment) {
  const testing::TempDir folder;
  // With exec, sleep takes over the script's own process, so ending that one process leaves no
  // child behind.
  const auto shell = folder.write("slow-shell", "#!/bin/sh\nexec sleep 60\n");
  ::chmod(shell.c_str(), 0755);
  const testing::ScopedEnv login("SHELL", shell.string());
  // The limit of 300 ms is far below the 60 s sleep, so the test ends quickly only if the run is
  // given up.
  ShellEnvironment capture({nullptr, nullptr, 300ms});
  EXPECT_EQ(capture.capture(), platform::program_environment());
}

}  // namespace
}  // namespace marplune::pty_bridge
