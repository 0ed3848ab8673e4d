#include "support/namespace_cluster.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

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
  const std::string hostfile = directory + "/hostfile";
  {
    std::ofstream out(hostfile);
    for (int h = 1; h <= hosts; ++h) out << "node" << h << " slots=" << slots << "\n";
  }
  std::vector<std::string> c{"ip",
                             "netns",
                             "exec",
                             prefix + "-node1",
                             "unshare",
                             "--uts",
                             "sh",
                             "-c",
                             "hostname node1 && KELVARY_CLUSTER_PREFIX=\"$0\" exec \"$@\"",
                             prefix,
                             MPIEXEC_EXECUTABLE,
                             "--hostfile",
                             hostfile,
                             "--mca",
                             "plm_rsh_agent",
                             KELVARY_SOURCE_DIR "/tests/cluster/host-agent.sh",
                             "-n",
                             std::to_string(hosts * slots)};
  c.insert(c.end(), extra.begin(), extra.end());
  c.push_back(program);
  return c;
}

}  // namespace test_support
