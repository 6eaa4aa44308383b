// What an instance of this program that ended without its own clean-up (killed outright) left
// running, and the cgroups it made beside ours. Only what is still under the ended instance's bee
// roots is killed: every process of a session one of them led. A process that has left for a
// session of its own (a daemon, a multiplexer, the shells of a terminal started from a bee) is
// left alone, and so are this program, its ancestors and its own session and process group,
// whatever they carry in their environment. Instances still running are never touched:
// InstanceRecord tells them apart.
#pragma once

#include <set>
#include <vector>

#include "platform/cgroup.hpp"
#include "platform/instance_record.hpp"
#include "platform/process_tree.hpp"

namespace marplune::platform {

// The processes of `snapshot` still under `roots`: the members of each session a root led, while
// the root runs with its recorded start time or while no process holds its number (a session
// keeps its leader's number, which no new process can take while the session lasts). Never
// `self`, a process above it, nor one of its session or process group; pids 0 and 1 never belong.
std::set<int> ended_instance_leftovers(const ProcessSnapshot& snapshot, const std::vector<RecordedRoot>& roots,
                                       int self);

// Kills what each ended instance left, removes its record, and removes every ended instance's
// groups that nothing runs in any more.
void clean_up_ended_instances(const InstanceRecord& record, const BeeCgroups::Sources& cgroups = {});

}  // namespace marplune::platform
