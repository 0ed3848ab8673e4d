// A reference set as the file hosts --reference reads: format benchreport-reference/2.
#pragma once

#include <string>

#include "reference_set.h"

namespace benchreport {

// {"format": "benchreport-reference/2", "references": [...], "digests": [...]}, rates at full
// precision.
std::string to_reference_json(const ReferenceSet& set);

}  // namespace benchreport
