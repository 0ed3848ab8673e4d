#include "support/namespace_cluster.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/mpi_launcher.h"

namespace test_support {

std::string NamespaceCluster::missing() const {
  if (geteuid() != 0) return "network namespaces need root";
  if (!std::filesystem::exists("/run/netns/" + prefix + "-node" + std::to_string(hosts)))
    return "the cluster's namespaces are missing (tests/cluster/cluster.sh up)";
  return "";
}

std::vector<std::string> NamespaceCluster::command(const std::string& directory,
                                                   const std::string& program,
                                                   const std::vector<std::string>& extra) const {
  const bool openmpi = mpi_flavour() == MpiFlavour::openmpi;
  const std::string hostfile = directory + "/hostfile";
  {
    std::ofstream out(hostfile);
    // mpirun's "node1 slots=2", hydra's "node1:2".
    for (int h = 1; h <= hosts; ++h)
      out << "node" << h << (openmpi ? " slots=" : ":") << slots << "\n";
  }
  const std::string agent = KELVARY_SOURCE_DIR "/tests/cluster/host-agent.sh";
  // hydra calls its agent as it would call ssh; the agent takes either form.
  std::vector<std::string> launch =
      openmpi
          ? std::vector<std::string>{"--hostfile", hostfile, "--mca", "plm_rsh_agent", agent}
          : std::vector<std::string>{"-f", hostfile, "-launcher", "ssh", "-launcher-exec", agent};
  launch.insert(launch.end(), extra.begin(), extra.end());
  std::vector<std::string> c{KELVARY_SOURCE_DIR "/tests/cluster/in-host.sh", prefix + "-node1",
                             "node1", "env", "KELVARY_CLUSTER_PREFIX=" + prefix};
  const std::vector<std::string> job = mpi_command(hosts * slots, program, launch);
  c.insert(c.end(), job.begin(), job.end());
  return c;
}

std::vector<std::string> on_slurm_head(const std::string& head_namespace,
                                       const std::string& cluster_dir,
                                       const std::vector<std::string>& command) {
  std::vector<std::string> c{KELVARY_SOURCE_DIR "/tests/cluster/in-host.sh", head_namespace, "head",
                             "env", "SLURM_CONF=" + cluster_dir + "/slurm.conf"};
  c.insert(c.end(), command.begin(), command.end());
  return c;
}

}  // namespace test_support
