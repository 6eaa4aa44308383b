/*
 * Checks how a growing log is read from a byte offset, as lines, as a stream of lines or as plain
 * text. Each test writes a real file in a temporary folder, reads from an offset and compares both
 * the content and the offset handed back. That offset is the only state between two reads: a
 * caller passes it to the next read, so a wrong value would skip or repeat bytes. The line readers
 * stop before an unfinished last line, while the text reader takes the whole tail.
 */
#include "token_watcher/log_tail_reader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"
#include "watcher_fakes.hpp"

namespace marplune::token_watcher {
namespace {

using marplune::testing::TempDir;
using testing::append_to;

TEST(ReadLinesSince, ReturnsTrimmedLinesAndTheExactOffsetAfterThem) {
  const struct {
    const char* name;
    std::string content;
    std::uint64_t offset;
    std::vector<std::string> lines;
    // Offsets count bytes, not characters, and include what trimming drops. In the Unicode row, 2
    // bytes of leading blank, 7 of JSON, 3 of trailing blank and 2 for CRLF give 14.
    std::uint64_t new_offset;
  } rows[] = {
      {.name = "empty file", .content = "", .offset = 0, .lines = {}, .new_offset = 0},
      {.name = "length equals offset", .content = "{}\n", .offset = 3, .lines = {}, .new_offset = 3},
      {.name = "file shorter than offset is not reset", .content = "{}\n", .offset = 10, .lines = {}, .new_offset = 10},
      {.name = "blank lines are consumed but not returned",
       .content = "\n\n  \n",
       .offset = 0,
       .lines = {},
       .new_offset = 5},
      {.name = "reading starts at the offset",
       .content = "{\"a\":1}\n{\"b\":2}\n",
       .offset = 8,
       .lines = {"{\"b\":2}"},
       .new_offset = 16},
      {.name = "carriage return and Unicode blanks are trimmed",
       .content = "\xC2\xA0{\"a\":1}\xE3\x80\x80\r\n",
       .offset = 0,
       .lines = {"{\"a\":1}"},
       .new_offset = 14},
      {.name = "complete JSON without a line feed is consumed",
       .content = "{\"a\":1}\n{\"b\":2}",
       .offset = 0,
       .lines = {"{\"a\":1}", "{\"b\":2}"},
       .new_offset = 15},
      // The agent is still writing the last line: it is left for the read that finds it complete.
      {.name = "half-written last line stays unread",
       .content = "{\"a\":1}\r\n{\"b\":",
       .offset = 0,
       .lines = {"{\"a\":1}"},
       .new_offset = 9},
      {.name = "blank tail without a line feed stays unread",
       .content = "{}\n  ",
       .offset = 0,
       .lines = {"{}"},
       .new_offset = 3},
      {.name = "invalid UTF-8 stops before its line",
       .content = "{}\n[]\n\xFF\xFE\n{}\n",
       .offset = 0,
       .lines = {"{}", "[]"},
       .new_offset = 6},
      {.name = "invalid UTF-8 read again yields nothing",
       .content = "{}\n[]\n\xFF\xFE\n{}\n",
       .offset = 6,
       .lines = {},
       .new_offset = 6},
      {.name = "text after a line feed is a line even when not JSON",
       .content = "not json\n",
       .offset = 0,
       .lines = {"not json"},
       .new_offset = 9},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const auto file = dir.write("log.jsonl", row.content);
    const LinesSince read = read_lines_since(file, row.offset);
    EXPECT_EQ(read.lines, row.lines);
    EXPECT_EQ(read.offset, row.new_offset);
  }
}

// Two reads chained through the returned offset, as a polling caller would do them: the cut record
// must appear in the second read only, and whole.
TEST(ReadLinesSince, ALineCaughtHalfWrittenIsCountedOnceComplete) {
  TempDir dir;
  const auto file = dir.path() / "log.jsonl";
  // The first record with its line feed takes 8 bytes, so the first read must stop at 8 and leave
  // the 5 bytes of the cut record alone.
  append_to(file, "{\"n\":1}\n{\"n\":");
  LinesSince first = read_lines_since(file, 0);
  EXPECT_EQ(first.lines, std::vector<std::string>{"{\"n\":1}"});

  append_to(file, "2}\n");
  LinesSince second = read_lines_since(file, first.offset);
  EXPECT_EQ(second.lines, std::vector<std::string>{"{\"n\":2}"});
  // Two records of 8 bytes each: the offset now equals the file length, so the third read below
  // has nothing to return.
  EXPECT_EQ(second.offset, 16u);
  EXPECT_TRUE(read_lines_since(file, second.offset).lines.empty());
}

TEST(ReadLinesSince, WhatCannotBeReadGivesNothingAndKeepsTheOffset) {
  TempDir dir;
  const auto fifo = dir.path() / "fifo.jsonl";
  // If this failed, the FIFO case below would merely repeat the missing-file case.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO named like a log must not block the watcher waiting for a writer.
  for (const auto& path : {dir.path() / "missing.jsonl", dir.path(), fifo}) {
    SCOPED_TRACE(path.string());
    // A starting offset other than 0 shows that a failed read hands back the caller's offset
    // instead of resetting it.
    const LinesSince read = read_lines_since(path, 4);
    EXPECT_TRUE(read.lines.empty());
    EXPECT_EQ(read.offset, 4u);
    const TextSince text = read_text_since(path, 4);
    EXPECT_TRUE(text.text.empty());
    EXPECT_EQ(text.offset, 4u);
  }
}

TEST(ReadLinesSince, StreamsLinesWithoutCollectingThem) {
  TempDir dir;
  const auto file = dir.write("log.jsonl", "a\n\nb\n");
  std::vector<std::string> seen;
  // Each view is copied into an owned string, so the comparison does not depend on how long the
  // reader keeps its buffer.
  const TailProgress progress = stream_lines_since(file, 0, [&](std::string_view line) { seen.emplace_back(line); });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
  // The blank line is not counted here, yet its byte is part of the offset: 2 + 1 + 2 = 5.
  EXPECT_EQ(progress.lines, 2u);
  EXPECT_EQ(progress.offset, 5u);
}

// Unlike the line readers, this one keeps CRLF and an unfinished last line as they are. Invalid
// UTF-8 also differs: the text is dropped but the offset still moves to the end, so those bytes
// are not read again.
TEST(ReadTextSince, ReturnsTheTailAndTheLengthMeasuredBeforeReading) {
  const struct {
    const char* name;
    std::string content;
    std::uint64_t offset;
    std::string text;
    std::uint64_t new_offset;
  } rows[] = {
      {.name = "whole file", .content = "ab\r\nc", .offset = 0, .text = "ab\r\nc", .new_offset = 5},
      {.name = "from an offset", .content = "abc", .offset = 1, .text = "bc", .new_offset = 3},
      {.name = "nothing new", .content = "abc", .offset = 3, .text = "", .new_offset = 3},
      {.name = "shorter than the offset", .content = "abc", .offset = 9, .text = "", .new_offset = 9},
      {.name = "invalid UTF-8 gives no text but the length",
       .content = "a\xFF",
       .offset = 0,
       .text = "",
       .new_offset = 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const TextSince read = read_text_since(dir.write("telemetry.log", row.content), row.offset);
    EXPECT_EQ(read.text, row.text);
    EXPECT_EQ(read.offset, row.new_offset);
  }
}

}  // namespace
}  // namespace marplune::token_watcher
