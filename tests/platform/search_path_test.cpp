#include "platform/search_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.hpp"

namespace marplune::platform {
namespace {

namespace fs = std::filesystem;

// Only an executable file counts: a readable script, a folder of the same name and a missing
// entry are passed over for a later folder, as the system's own lookup does.
TEST(SearchPath, FindsTheFirstExecutableFileOnThePath) {
  testing::TempDir dir;
  const fs::path plain = dir.write("plain/tool", "#!/bin/sh\n");
  fs::create_directories(dir.path() / "folder/tool");
  const fs::path runnable = dir.write("runnable/tool", "#!/bin/sh\n");
  fs::permissions(runnable, fs::perms::owner_exec, fs::perm_options::add);
  const fs::path later = dir.write("later/tool", "#!/bin/sh\n");
  fs::permissions(later, fs::perms::owner_exec, fs::perm_options::add);

  const std::string folders = (dir.path() / "missing").string() + ":" + plain.parent_path().string() + ":" +
                              (dir.path() / "folder").string() + ":" + runnable.parent_path().string() + ":" +
                              later.parent_path().string();
  EXPECT_EQ(find_on_search_path("tool", folders), runnable.string());
  EXPECT_EQ(find_on_search_path("tool", plain.parent_path().string()), std::nullopt);
}

TEST(SearchPath, ANameWithASlashIsTakenAsItStands) {
  EXPECT_EQ(find_on_search_path("./tool", "/nonexistent"), "./tool");
  EXPECT_EQ(find_on_search_path("/opt/x/tool", ""), "/opt/x/tool");
}

}  // namespace
}  // namespace marplune::platform
