// Whether this machine offers the web engine a GPU: a render node of the kernel's DRM
// ("/dev/dri/renderD<n>") that this user may open. Without one, Mesa draws GL with its software
// renderer on the processor.
#pragma once

#include <filesystem>

namespace marplune::desktop {

bool has_usable_render_node(const std::filesystem::path& dri_folder = "/dev/dri");

}  // namespace marplune::desktop
