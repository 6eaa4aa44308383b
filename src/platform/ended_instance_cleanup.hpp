// What an instance of this program that ended without its own clean-up (killed outright) left
// running: every process carrying its instance mark, wherever it has gone since, and the cgroups
// it made beside ours. Instances still running are never touched: InstanceRecord tells them apart.
#pragma once

#include "platform/cgroup.hpp"
#include "platform/instance_record.hpp"

namespace marplune::platform {

// Kills what each ended instance left and removes its groups and its record.
void clean_up_ended_instances(const InstanceRecord& record, const BeeCgroups::Sources& cgroups = {});

}  // namespace marplune::platform
