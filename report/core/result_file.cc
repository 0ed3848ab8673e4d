#include "result_file.h"

namespace benchreport {

std::string rank_0_host(const ResultFile& file) {
  if (file.record && !file.record->ranks.empty()) return file.record->ranks.front().host;
  return file.host.value_or("");
}

}  // namespace benchreport
