#include "reference_figures_renderer.h"

#include "number_text.h"

namespace benchreport {

std::string to_reference_figures(const HostHealth& health) {
  std::string out;
  for (const ProgramHosts& p : health.programs)
    for (const HostWorkload& w : p.workloads)
      for (const ReferenceFigure& f : w.reference_figures)
        // Titles and program names are the programs' own: no tab or end of line in them.
        out += terminal_text(f.host) + "\t" + p.program + "\t" + w.title + "\t" +
               (f.single_phase ? "single_phase" : "workers") + "\t" + six_digits(f.ratio) + "\t" +
               (f.below ? "1" : "0") + "\n";
  return out;
}

}  // namespace benchreport
