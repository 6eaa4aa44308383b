#include "platform/pty.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <future>
#include <mutex>
#include <thread>

#include "platform/process_tree.hpp"
#include "support/processes.hpp"
#include "support/temp_dir.hpp"

namespace marplune::platform {
namespace {

// Real processes run slowly under the sanitizers; still, no wait here is unbounded.

std::vector<std::pair<std::string, std::string>> basic_environment() {
  return {{"PATH", "/usr/bin:/bin"}, {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}};
}

// A pseudo-terminal with a thread that collects everything the child prints.
class Transcript {
 public:
  Transcript() : pty_(*Pty::open({.columns = 80, .rows = 24})) {
    collector_ = std::thread([reader = pty_.reader(), this]() mutable {
      std::array<std::uint8_t, 4096> buffer;
      while (true) {
        const auto count = reader.read(buffer);
        if (!count || *count == 0) break;
        std::lock_guard lock(mutex_);
        text_.append(reinterpret_cast<const char*>(buffer.data()), *count);
      }
      ended_ = true;
    });
  }
  ~Transcript() {
    release();
    collector_.join();
  }
  Pty& pty() { return pty_; }
  void release() { Pty gone = std::move(pty_); }
  std::string text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  bool shows(const std::string& needle) const {
    return testing::eventually([&] { return text().find(needle) != std::string::npos; }, testing::kProcessPatience);
  }
  bool ended() const { return ended_; }

 private:
  Pty pty_;
  mutable std::mutex mutex_;
  std::string text_;
  std::atomic<bool> ended_{false};
  std::thread collector_;
};

Child spawn_script(Pty& pty, const std::string& script) {
  auto child = pty.spawn({{"/bin/sh", "-c", script}, std::nullopt, basic_environment()});
  EXPECT_TRUE(child) << child.error().text();
  return std::move(*child);
}

int children_of_this_process() {
  int count = 0;
  for (const auto& entry : read_process_snapshot()) count += entry.parent == ::getpid() ? 1 : 0;
  return count;
}

TEST(Pty, ChildRunsOnATerminalOfItsOwnSession) {
  Transcript transcript;
  auto child = spawn_script(transcript.pty(),
                            "test -t 0 && test -t 1 && echo \"tty:$TERM\"; "
                            "[ \"$(ps -o sid= -p $$)\" -eq $$ ] && echo leader; stty size");
  EXPECT_TRUE(transcript.shows("tty:xterm-256color"));
  EXPECT_TRUE(transcript.shows("leader"));
  EXPECT_TRUE(transcript.shows("24 80"));
  EXPECT_EQ(child.wait_without_reaping()->code, 0);
  child.reap();
}

TEST(Pty, ResizeReachesTheChild) {
  Transcript transcript;
  auto child = spawn_script(transcript.pty(), "echo ready; read line; stty size");
  ASSERT_TRUE(transcript.shows("ready"));
  ASSERT_TRUE(transcript.pty().resize({.columns = 132, .rows = 43}));
  ASSERT_EQ(transcript.pty().writer().write_when_ready("\n"), Result<std::size_t>(1));
  EXPECT_TRUE(transcript.shows("43 132"));
}

TEST(Pty, ProgramIsFoundOnTheChildsPath) {
  Transcript transcript;
  auto child = transcript.pty().spawn({{"echo", "found", "on", "path"}, std::nullopt, basic_environment()});
  ASSERT_TRUE(child) << child.error().text();
  EXPECT_TRUE(transcript.shows("found on path"));
}

TEST(Pty, ChildStartsInTheGivenFolderWithOnlyTheStandardStreams) {
  Transcript transcript;
  auto child = transcript.pty().spawn(
      {{"/bin/sh", "-c", "pwd; ls /proc/self/fd | tr '\\n' ' '; echo"}, "/usr", basic_environment()});
  ASSERT_TRUE(child);
  EXPECT_TRUE(transcript.shows("/usr\r\n"));
  // 0, 1, 2 and the descriptor ls itself opens to list the folder: nothing of the parent leaked.
  EXPECT_TRUE(transcript.shows("0 1 2 3 \r\n"));
}

TEST(Pty, StartFailuresAreErrorsThatLeaveNoProcess) {
  const testing::TempDir folder;
  const std::string plain_file = folder.write("plain.txt", "not a program").string();
  std::filesystem::permissions(plain_file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string not_executable = "Failed to start " + plain_file + ": Permission denied (os error 13)";
  const struct {
    const char* name;
    PtyCommand command;
    const char* expected;
  } cases[] = {
      {"missing program",
       {{"/nonexistent/program"}, std::nullopt, basic_environment()},
       "Failed to start /nonexistent/program: No such file or directory (os error 2)"},
      {"not on path",
       {{"no-such-program-anywhere"}, std::nullopt, basic_environment()},
       "Failed to start no-such-program-anywhere: No such file or directory (os error 2)"},
      {"not executable", {{plain_file}, std::nullopt, basic_environment()}, not_executable.c_str()},
      {"missing folder",
       {{"/bin/true"}, "/nonexistent/folder", basic_environment()},
       "Failed to enter /nonexistent/folder: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    const int before = children_of_this_process();
    auto pty = Pty::open({.columns = 80, .rows = 24});
    ASSERT_TRUE(pty);
    auto child = pty->spawn(c.command);
    ASSERT_FALSE(child) << c.name;
    EXPECT_EQ(child.error().text(), std::string("PTY error: ") + c.expected) << c.name;
    EXPECT_EQ(children_of_this_process(), before) << c.name << ": a zombie or a stray child is left";
  }
}

// Takes every free descriptor below a lowered limit for one scope, so the next open fails.
class DescriptorsExhausted {
 public:
  DescriptorsExhausted() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 256);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken_.push_back(fd);
  }
  DescriptorsExhausted(const DescriptorsExhausted&) = delete;
  DescriptorsExhausted& operator=(const DescriptorsExhausted&) = delete;
  ~DescriptorsExhausted() {
    for (int fd : taken_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }

 private:
  rlimit saved_{};
  std::vector<int> taken_;
};

// A child side that cannot be opened reports that open's error, not the "Bad file descriptor" of
// the call after it.
TEST(Pty, ChildSideThatCannotBeOpenedReportsTheRealCause) {
  auto pty = Pty::open({.columns = 80, .rows = 24});
  ASSERT_TRUE(pty);
  std::optional<Result<Child>> child;
  {
    DescriptorsExhausted exhausted;
    child.emplace(pty->spawn({{"/bin/true"}, std::nullopt, basic_environment()}));
  }
  ASSERT_FALSE(*child);
  EXPECT_EQ((*child).error().text(),
            "PTY error: Failed to open the terminal's child side: Too many open files (os error 24)");
}

TEST(Pty, ExitCodesAreTheProgramsOwnOrSignalPlus128) {
  const struct {
    const char* script;
    std::int32_t code;
  } cases[] = {{"exit 0", 0}, {"exit 1", 1}, {"exit 255", 255}, {"kill -TERM $$", 143}, {"kill -KILL $$", 137}};
  for (const auto& c : cases) {
    auto pty = Pty::open({.columns = 80, .rows = 24});
    auto child = spawn_script(*pty, c.script);
    const auto exit = child.wait_without_reaping();
    ASSERT_TRUE(exit) << c.script;
    EXPECT_EQ(exit->code, c.code) << c.script;
    child.reap();
  }
}

// The reader must end when the terminal is released even though the child keeps its side open;
// otherwise every killed bee whose descendants linger would leave a reader thread behind.
TEST(Pty, ReleasingThePtyEndsABlockedReader) {
  Transcript transcript;
  auto child = spawn_script(transcript.pty(), "echo waiting; exec sleep 60");
  ASSERT_TRUE(transcript.shows("waiting"));
  EXPECT_FALSE(transcript.ended());
  transcript.release();
  EXPECT_TRUE(testing::eventually([&] { return transcript.ended(); }, testing::kProcessPatience));
}

TEST(Pty, ReaderEndsWhenTheChildSideCloses) {
  Transcript transcript;
  auto child = spawn_script(transcript.pty(), "printf 'last words'");
  EXPECT_TRUE(testing::eventually([&] { return transcript.ended(); }, testing::kProcessPatience));
  EXPECT_EQ(transcript.text(), "last words");
}

// Fills the terminal's input until a write has to wait; the rest of `flood` stays unwritten.
std::size_t fill_until_waiting(PtyWriter& writer, std::string_view flood) {
  std::size_t written = 0;
  while (writer.try_write(flood.substr(written, 1))) ++written;
  return written;
}

// A writer waiting on a child that never reads must not outlive the terminal: releasing the Pty
// is what ends a killed bee's writer thread.
TEST(Pty, AWriterWaitingOnAChildThatNeverReadsWakesWhenThePtyIsReleased) {
  Transcript transcript;
  auto child = spawn_script(transcript.pty(), "stty raw -echo; echo raw; exec sleep 60");
  ASSERT_TRUE(transcript.shows("raw"));
  auto writer = transcript.pty().writer();
  const std::string flood(1 << 20, 'x');
  const std::size_t accepted = fill_until_waiting(writer, flood);
  ASSERT_LT(accepted, flood.size());
  std::promise<Result<std::size_t>> outcome;
  std::thread waiting([&] { outcome.set_value(writer.write_when_ready(std::string_view(flood).substr(accepted))); });
  auto result = outcome.get_future();
  // Still waiting after the release could only mean it never wakes; the deadline is a safety net.
  transcript.release();
  ASSERT_EQ(result.wait_for(testing::kProcessPatience), std::future_status::ready);
  EXPECT_EQ(result.get(), Result<std::size_t>(0));
  waiting.join();
}

// Once every process of the child side is gone, input can never drain; a writer that waited for
// room then would wait (or spin) for ever.
TEST(Pty, AWriterStopsWaitingWhenNoProcessHoldsTheChildSide) {
  Transcript transcript;
  auto child = spawn_script(transcript.pty(), "stty raw -echo; exit 0");
  EXPECT_EQ(child.wait_without_reaping()->code, 0);
  child.reap();
  auto writer = transcript.pty().writer();
  const std::string flood(1 << 20, 'x');
  std::size_t written = 0;
  while (true) {
    const auto count = writer.write_when_ready(std::string_view(flood).substr(written));
    ASSERT_TRUE(count) << count.error().text();
    if (*count == 0) break;
    written += *count;
    ASSERT_LT(written, flood.size());
  }
}

TEST(Pty, ReleasingAnUnreapedChildKillsAndReapsIt) {
  const int before = children_of_this_process();
  {
    auto pty = Pty::open({.columns = 80, .rows = 24});
    auto child = spawn_script(*pty, "exec sleep 60");
    EXPECT_EQ(children_of_this_process(), before + 1);
  }
  EXPECT_EQ(children_of_this_process(), before);
}

}  // namespace
}  // namespace marplune::platform
