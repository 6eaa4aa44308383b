#include "commands/command_args.hpp"

#include <gtest/gtest.h>

namespace marplune::commands {
namespace {

TEST(CommandArgs, ArgumentErrorsUseTheFrameworkTexts) {
  const CommandArgs args("resize_pty", Json::parse(R"({"beeId": 7, "cols": 70000, "rows": -1, "data": "abc",
                                                      "bytes": [1, 256], "ok": [0, 255]})"));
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
  const CommandArgs args("write_pty", std::nullopt);
  EXPECT_EQ(args.bytes("data").error(),
            "invalid args `data` for command `write_pty`: command write_pty expected a value for key data but the "
            "IPC call used a bytes payload");
}

}  // namespace
}  // namespace marplune::commands
