/*
 * Feeds byte chunks to a bounded output buffer and to the bee output built on it, then compares
 * what can be read back with the exact text expected. The buffer cases append a list of chunks to
 * a small or full-size buffer and check that only the newest bytes remain, in order. The bee
 * output cases deliver chunks with and without a channel, and check that reading, attaching and a
 * failed send leave the buffered text intact.
 */
#include "process_manager/output_buffer.hpp"

#include <gtest/gtest.h>

#include "process_manager/bee_output.hpp"
#include "support/recording_sink.hpp"

namespace marplune::process_manager {
namespace {

// The span views the text without copying it, so the text must outlive the call that takes the
// span.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Text where every position is distinguishable, so a misplaced byte shows.
std::string numbered(std::size_t length, std::size_t offset = 0) {
  std::string text(length, '\0');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (i + offset) % 26);
  return text;
}

// The last chunk holds whatever is left: 300000 bytes in reads of 4096 give 73 full chunks and one
// of 992. An empty text gives no chunk.
std::vector<std::string> in_reads(const std::string& text, std::size_t read_size) {
  std::vector<std::string> chunks;
  for (std::size_t at = 0; at < text.size(); at += read_size) chunks.push_back(text.substr(at, read_size));
  return chunks;
}

TEST(OutputBuffer, KeepsTheNewestBytesInOrder) {
  const struct {
    const char* name;
    std::size_t capacity;
    std::vector<std::string> chunks;
    std::string expected;
  } cases[] = {
      {"empty", 8, {}, ""},
      {"fits", 8, {"abc", "de"}, "abcde"},
      {"exactly full", 8, {"abcd", "efgh"}, "abcdefgh"},
      {"drops the oldest", 8, {"abcdef", "ghij"}, "cdefghij"},
      {"wraps more than once", 8, {"abcde", "fghij", "klmno", "p"}, "ijklmnop"},
      {"chunk as large as the capacity", 8, {"xyz", "abcdefgh"}, "abcdefgh"},
      {"chunk larger than the capacity", 8, {"xyz", "0123456789abcdef"}, "89abcdef"},
      {"empty chunk", 8, {"abc", "", "d"}, "abcd"},
      {"100 then 10", kOutputBufferCapacity, {numbered(100), numbered(10, 100)}, numbered(110)},
      {"full then 4096",
       kOutputBufferCapacity,
       {numbered(kOutputBufferCapacity), numbered(4096, kOutputBufferCapacity)},
       numbered(kOutputBufferCapacity, 4096)},
      {"300000 bytes in 4096-byte reads", kOutputBufferCapacity, in_reads(numbered(300000), 4096),
       numbered(kOutputBufferCapacity, 300000 - kOutputBufferCapacity)},
  };
  for (const auto& c : cases) {
    OutputBuffer buffer(c.capacity);
    for (const auto& chunk : c.chunks) buffer.append(bytes(chunk));
    EXPECT_EQ(buffer.all(), c.expected) << c.name;
    EXPECT_EQ(buffer.size(), c.expected.size()) << c.name;
  }
}

TEST(OutputBuffer, NewestCountsCopyTheTail) {
  OutputBuffer buffer(8);
  buffer.append(bytes("abcdef"));
  buffer.append(bytes("ghij"));  // storage wrapped: "cdefghij"
  const struct {
    std::size_t count;
    std::string expected;
  } cases[] = {{0, ""}, {2, "ij"}, {5, "fghij"}, {8, "cdefghij"}, {10, "cdefghij"}};
  // A count above the 8 bytes held returns all of them rather than failing.
  for (const auto& c : cases) EXPECT_EQ(buffer.newest(c.count), c.expected) << c.count;
}

TEST(BeeOutput, ReadTakesAnOptionalCount) {
  BeeOutput output(nullptr);
  output.deliver(bytes("abcd"));
  // No count means the whole buffer, while a count of 0 means nothing.
  EXPECT_EQ(output.read(std::nullopt), "abcd");
  EXPECT_EQ(output.read(10), "abcd");
  EXPECT_EQ(output.read(2), "cd");
  EXPECT_EQ(output.read(0), "");
}

TEST(BeeOutput, AttachReturnsTheBufferAndRedirectsLaterChunks) {
  auto first = std::make_shared<testing::RecordingChannel>();
  auto second = std::make_shared<testing::RecordingChannel>();
  BeeOutput output(first);
  output.deliver(bytes("one "));
  // The returned text is the new channel's replay, so "one " must not be sent to it again.
  EXPECT_EQ(output.attach(second), "one ");
  output.deliver(bytes("two"));
  EXPECT_EQ(first->received(), "one ");
  EXPECT_EQ(second->received(), "two");
}

// A pane that went away must not freeze the bee: its channel is dropped after the first failed
// send, and buffering goes on so the output stays readable and the terminal keeps draining.
TEST(BeeOutput, FailedSendDropsTheChannelAndBufferingGoesOn) {
  auto broken = std::make_shared<testing::RecordingChannel>(true);
  BeeOutput output(broken);
  output.deliver(bytes("a"));
  output.deliver(bytes("b"));
  // Two chunks were delivered but one send was tried, so "b" went only to the buffer.
  EXPECT_EQ(broken->sends(), 1);
  EXPECT_EQ(output.read(std::nullopt), "ab");
}

}  // namespace
}  // namespace marplune::process_manager
