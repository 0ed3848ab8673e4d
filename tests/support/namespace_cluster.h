// Launching a job on one of the clusters tests/cluster/cluster.sh makes on this machine: the
// build tree's launcher (Open MPI's mpirun or MPICH's hydra) runs inside the first host's
// namespaces, as on a login node, and reaches the others through its remote-shell agent.
#pragma once

#include <string>
#include <vector>

namespace test_support {

struct NamespaceCluster {
  std::string prefix;  // of the hosts' namespaces: "<prefix>-node1", ...
  int hosts;
  int slots;  // ranks per host, filled in order
  // The host of a rank: node1 for ranks 0 .. slots - 1, and so on.
  std::string host_of_rank(int rank) const { return "node" + std::to_string(rank / slots + 1); }
  // Whether root and the namespaces are there; the reason to skip otherwise.
  std::string missing() const;
  // The whole command: the launcher with a host file of its own form written into directory,
  // tests/cluster/host-agent.sh as its remote shell, the launcher's extra arguments, then the
  // program.
  std::vector<std::string> command(const std::string& directory, const std::string& program,
                                   const std::vector<std::string>& extra = {}) const;
};

// `command` run on a Slurm cluster's head host (namespace `head_namespace`, named "head"), as a
// user on a login node would type it, with the cluster's slurm.conf from `cluster_dir`.
std::vector<std::string> on_slurm_head(const std::string& head_namespace,
                                       const std::string& cluster_dir,
                                       const std::vector<std::string>& command);

}  // namespace test_support
