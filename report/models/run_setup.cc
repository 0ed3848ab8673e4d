#include "run_setup.h"

#include <algorithm>
#include <limits>
#include <map>

#include "cpu_lists.h"

namespace benchreport {

using report_texts::any_overlap;
using report_texts::contains;
using report_texts::cpu_count;
using report_texts::CpuList;
using report_texts::parse_cpu_list;

std::string_view aspect_name(Aspect aspect) {
  switch (aspect) {
    case Aspect::mpi_library:
      return "MPI library";
    case Aspect::version:
      return "program version";
    case Aspect::iterations:
      return "iterations";
    case Aspect::build_type:
      return "build type";
    case Aspect::build_flags:
      return "build flags";
    case Aspect::compiler:
      return "compiler";
    case Aspect::cpu_model:
      return "CPU model";
    case Aspect::binding:
      return "binding";
  }
  return "";
}

std::string_view aspect_key(Aspect aspect) {
  switch (aspect) {
    case Aspect::mpi_library:
      return "mpi_library";
    case Aspect::version:
      return "version";
    case Aspect::iterations:
      return "iterations";
    case Aspect::build_type:
      return "build_type";
    case Aspect::build_flags:
      return "build_flags";
    case Aspect::compiler:
      return "compiler";
    case Aspect::cpu_model:
      return "cpu_model";
    case Aspect::binding:
      return "binding";
  }
  return "";
}

Binding binding_of(const RunRecord& record) {
  using Kind = Binding::Kind;
  std::vector<CpuList> cpus(record.ranks.size());
  bool known = true;
  for (std::size_t i = 0; i < record.ranks.size(); ++i) {
    const RankRecord& rank = record.ranks[i];
    if (!rank.cpus || !rank.online_cpus) {
      known = false;
      continue;
    }
    // Both lists were checked when the record was read.
    cpus[i] = parse_cpu_list(*rank.cpus).value();
    if (contains(cpus[i], parse_cpu_list(*rank.online_cpus).value())) return {Kind::unbound};
  }
  if (!known) return {Kind::unknown};
  std::map<std::string, std::vector<const CpuList*>> by_host;
  for (std::size_t i = 0; i < record.ranks.size(); ++i)
    by_host[record.ranks[i].host].push_back(&cpus[i]);
  for (const auto& [host, lists] : by_host)
    if (any_overlap(lists)) return {Kind::sharing_cpus};
  Binding b{Kind::cpus_each, std::numeric_limits<long>::max(), 0};
  for (const CpuList& list : cpus) {
    b.fewest = std::min(b.fewest, cpu_count(list));
    b.most = std::max(b.most, cpu_count(list));
  }
  if (b.most == 1) b.kind = Kind::one_cpu_each;
  return b;
}

std::string binding_text(const Binding& binding) {
  switch (binding.kind) {
    case Binding::Kind::unknown:
      return "binding unknown";
    case Binding::Kind::unbound:
      return "ranks unbound";
    case Binding::Kind::sharing_cpus:
      return "ranks sharing CPUs";
    case Binding::Kind::one_cpu_each:
      return "one CPU each";
    case Binding::Kind::cpus_each:
      break;
  }
  const std::string most = std::to_string(binding.most) + " CPUs each";
  return binding.fewest == binding.most ? most : std::to_string(binding.fewest) + " to " + most;
}

namespace {

// "65536 each", or each workload's "Effective Frequency. 20000, Float Streaming. 299999, ...".
std::string iterations_text(const RunRecord& record) {
  std::string each, all;
  bool same = true;
  for (const WorkloadRecord& w : record.workloads) {
    const std::string n = std::to_string(w.iterations);
    same = same && (each.empty() || each == n);
    if (each.empty()) each = n;
    all += (all.empty() ? "" : ", ") + w.title + " " + n;
  }
  return same && !each.empty() ? each + " each" : all;
}

}  // namespace

std::vector<std::string> aspect_values(const RunRecord& record, Aspect aspect) {
  switch (aspect) {
    case Aspect::mpi_library:
      return {record.mpi_library};
    case Aspect::version:
      return {record.version};
    case Aspect::iterations:
      return {iterations_text(record)};
    case Aspect::build_type:
      return {record.build_type};
    case Aspect::build_flags:
      return {record.kernel_flags};
    case Aspect::compiler:
      return {record.compiler};
    case Aspect::binding:
      return {binding_text(binding_of(record))};
    case Aspect::cpu_model:
      break;
  }
  std::vector<std::string> models;
  for (const RankRecord& rank : record.ranks) {
    const std::string model = rank.cpu_model.value_or("unknown");
    if (std::find(models.begin(), models.end(), model) == models.end()) models.push_back(model);
  }
  return models;
}

}  // namespace benchreport
