// Rank tables: fixed arrays indexed by rank, and the largest job they hold.
#pragma once

#include <string>

#include "report_texts.h"

namespace frame {

// Every rank table has this many entries, so a job may have at most this many ranks.
inline constexpr int max_ranks = report_texts::max_ranks;

// A processor name has at most 255 characters; arrays hold one more for the NUL.
inline constexpr int processor_name_capacity = 256;

using DoubleRankTable = double[max_ranks];
using IntRankTable = int[max_ranks];
using NameTable = std::string[max_ranks];

}  // namespace frame
