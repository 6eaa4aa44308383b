#include "platform/ended_instance_cleanup.hpp"

#include "platform/process_tree.hpp"

namespace marplune::platform {

void clean_up_ended_instances(const InstanceRecord& record, const BeeCgroups::Sources& cgroups) {
  record.clean_ended([&cgroups](std::string_view tag) {
    // Orphans of the ended instance went to init, not to us: only the whole process table finds them.
    stop_process_tree(TreeRoot{0, 0, BeeMark{std::string(tag), {}}}, MarkScope::every_process).kill();
    BeeCgroups::remove_groups_of_instance(cgroups, tag);
  });
}

}  // namespace marplune::platform
