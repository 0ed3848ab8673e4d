// The picture in one call, for callers that need neither the model nor the renderer apart.
#include "chart.h"

#include "chart_model.h"
#include "svg_renderer.h"

namespace benchreport {

std::string chart(const ResultFile& file) { return render_svg(chart_model(file)); }

}  // namespace benchreport
