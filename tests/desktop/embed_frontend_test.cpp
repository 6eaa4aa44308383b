// The generator that embeds the front end, run as the build runs it, on small build outputs.
#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/embedded_assets.hpp"
#include "platform/process_runner.hpp"
#include "support/temp_dir.hpp"

namespace marplune::desktop {
namespace {

namespace fs = std::filesystem;

// The path of the running test binary comes from /proc/self/exe, so this needs Linux but no
// particular working directory. The generator must lie one directory above the binary's own:
// /b/tests/t gives /b/embed_frontend.
fs::path generator() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "embed_frontend"; }

struct Outcome {
  bool succeeded;
  std::string message;
};

// The configuration and the output go into out, so dist holds nothing but the case's files. A
// generator that could not be run at all also comes back as not succeeded, with the runner's error
// as its message.
Outcome embed(const testing::TempDir& dist, const testing::TempDir& out) {
  const fs::path configuration = out.write("marplune.app.json", std::string(embedded_app_configuration()));
  const fs::path output = out.path() / "embedded.cpp";
  auto run =
      platform::run_capture({generator().string(), dist.path().string(), configuration.string(), output.string()});
  if (!run) return {false, run.error()};
  return {run->succeeded(), run->stderr_text};
}

const std::string kSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="#000"/></svg>)";

TEST(EmbedFrontend, RefusesAFrontEndTheProgramCouldNotServe) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    std::string complaint;  // empty: the output is embedded
  };
  const std::string shell =
      R"(<link rel="icon" href="/favicon.svg"><script type="module" src="/assets/a-1.js"></script>)";
  // The third case needs a file system that tells a-1.js from A-1.js; on one that does not, the
  // second write would replace the first and no clash would be left.
  const Case cases[] = {
      {{{"index.html", shell}, {"favicon.svg", kSvg}, {"assets/a-1.js", "export {}"}}, ""},
      {{{"favicon.svg", kSvg}}, "holds no index.html"},
      {{{"index.html", shell}, {"favicon.svg", kSvg}, {"assets/a-1.js", ""}, {"assets/A-1.js", ""}},
       "paths differ only in case"},
      {{{"index.html", shell}, {"favicon.svg", kSvg}}, "index.html refers to /assets/a-1.js"},
  };
  for (const Case& each : cases) {
    // New directories for each case, or the index.html of the first would still be there for the
    // second, which must lack it.
    testing::TempDir dist, out;
    for (const auto& [path, content] : each.files) dist.write(path, content);
    const Outcome outcome = embed(dist, out);
    if (each.complaint.empty()) {
      EXPECT_TRUE(outcome.succeeded) << outcome.message;
      EXPECT_TRUE(fs::exists(out.path() / "embedded.cpp"));
    } else {
      // Failure alone proves little, since a generator that did not start fails too; the complaint
      // in the message shows that it refused for the expected reason.
      EXPECT_FALSE(outcome.succeeded) << each.complaint;
      EXPECT_NE(outcome.message.find(each.complaint), std::string::npos) << outcome.message;
    }
  }
}

}  // namespace
}  // namespace marplune::desktop
