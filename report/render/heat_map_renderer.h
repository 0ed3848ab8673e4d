// The hosts' health as a heat map: a row per host, a column per workload, each cell the host's
// median rate relative to its runs' median worker, on one colour scale of rising lightness.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "host_health.h"

namespace benchreport {

// One step of the colour scale: relative rates from `from` up to the next step's.
struct HeatStep {
  double from;
  const char* colour;  // "#rrggbb"; each step lighter than the one before, blue to yellow
  const char* text;    // the cell's text colour on it
};
// Dark for slow, light for fast; no red against green, so that a reader who cannot tell the two
// apart still reads the order.
extern const std::array<HeatStep, 8> heat_scale;

// The step of a relative rate: the last whose `from` it reaches.
std::size_t heat_step(double relative);

// Beyond this many hosts the worst are shown first and all of them folded beneath.
inline constexpr std::size_t most_hosts_unfolded = 64, worst_hosts_shown = 32;

// The program's heat map as an HTML section: its legend, its flagged hosts as a Slurm host list,
// a control that sorts the rows of all hosts naturally or by their worst cell, and the rows. Each
// cell carries its median in data-median_relative_rate and shows it in per cent, on the same side
// of its workload's threshold (a share of the median worker) as the median itself; a flagged
// host's row and the cells it is flagged in are outlined (class "flagged"). A cell where a rank's
// checks failed is marked apart (class "wrong", its ranks in data-wrong_ranks), and the wrong
// results listed.
std::string render_heat_map(const ProgramHosts& program);

}  // namespace benchreport
