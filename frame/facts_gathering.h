// The one collective of the run record: every rank's facts to rank 0, after the report's last
// message, so that no timed interval and no message of the report changes.
#pragma once

#include <vector>

#include "rank_checks.h"
#include "rank_facts.h"

namespace frame {

// Every rank's facts at rank 0, in rank order; empty on the other ranks. Workers get here long
// before rank 0 and wait for it without taking a core: a test of the collective, then a
// millisecond's sleep, as they waited in MPI_Finalize before.
std::vector<RankFacts> gather_rank_facts(const RankFacts& mine);

// The second, small collective: every rank's checks at rank 0 after its check walk, waited for
// the same way (rank 0 walks while the workers sleep).
std::vector<RankChecks> gather_rank_checks(const RankChecks& mine);

}  // namespace frame
