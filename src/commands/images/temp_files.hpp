// Private temporary folders ("marplune-drops", "marplune-clipboard") in the user's runtime folder,
// else in the system temporary folder with the user id in their names, and files in them that are
// never clobbered. A folder is used only when it is a real folder of ours that nobody else can
// write to, since another local user could otherwise plant a link and make us write through it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/app_error.hpp"

namespace marplune::commands {

// Creates the folder (0700) when missing; refuses one that is a link, not ours or writable by others.
// The runtime folder ($XDG_RUNTIME_DIR) is used only when it is itself such a folder.
Result<std::filesystem::path> private_temp_folder(std::string_view name);

// Writes `content` to a new file "<stem>.<extension>" in `folder`, or "<stem>-1.<extension>",
// "<stem>-2.<extension>"... when the name is taken: created exclusively, mode 0600, links not followed.
Result<std::filesystem::path> write_new_file(const std::filesystem::path& folder, const std::string& stem,
                                             const std::string& extension, std::string_view content);

}  // namespace marplune::commands
