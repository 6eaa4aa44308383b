#include "commands/command_args.hpp"

#include <gtest/gtest.h>

namespace marplune::commands {
namespace {

TEST(CommandArgs, ArgumentErrorsUseTheFrameworkTexts) {
  const CommandArgs args("resize_pty", Json::parse(R"({"beeId": 7, "cols": 70000, "rows": -1, "data": "abc",
                                                      "bytes": [1, 256], "ok": [0, 255]})"),
                         {"missing", "beeId", "cols", "rows", "data", "bytes", "ok"});
  EXPECT_EQ(args.text("missing").error(),
            "invalid args `missing` for command `resize_pty`: command resize_pty missing required key missing");
  EXPECT_EQ(args.text("beeId").error(),
            "invalid args `beeId` for command `resize_pty`: invalid type: integer `7`, expected a string");
  EXPECT_EQ(args.u16("cols").error(),
            "invalid args `cols` for command `resize_pty`: invalid value: integer `70000`, expected u16");
  EXPECT_FALSE(args.u16("rows"));
  EXPECT_FALSE(args.bytes("data"));
  EXPECT_FALSE(args.bytes("bytes"));
  EXPECT_EQ(*args.bytes("ok"), (std::vector<std::uint8_t>{0, 255}));
}

TEST(CommandArgs, BytesPayloadIsRefusedByName) {
  const CommandArgs args("write_pty", std::nullopt, {"beeId", "data"});
  EXPECT_EQ(args.bytes("data").error(),
            "invalid args `data` for command `write_pty`: command write_pty expected a value for key data but the "
            "IPC call used a bytes payload");
}

// A handler that reads a key its table entry does not name is out of step with what the page is
// told to send; the read fails even when the call happens to carry the key.
TEST(CommandArgs, UndeclaredKeyIsRefusedEvenWhenSent) {
  const CommandArgs args("kill_bee", Json{{"beeId", "a"}, {"id", "a"}}, {"beeId"});
  EXPECT_EQ(*args.text("beeId"), "a");
  EXPECT_EQ(args.text("id").error(),
            "invalid args `id` for command `kill_bee`: command kill_bee does not declare the key id");
}

}  // namespace
}  // namespace marplune::commands
