// The report page as one HTML5 file that opens from disk with nothing fetched: inline style,
// inline SVG and a small inline script that sorts the heat maps' rows.
#pragma once

#include <string>

#include "report_page.h"

namespace benchreport {

// The whole page: a section per group with its runs and their charts, the summary, the hosts'
// heat maps, the comparison when there is one and the history plots when there are any. Its
// Content-Security-Policy forbids every fetch. Every text from a file is escaped; every figure
// shown carries its number as benchreport's JSON gives it in a data- attribute named after the
// JSON's key. `?sort=median` in the page's address sorts the heat maps worst first at load.
std::string render_html(const ReportPage& page);

}  // namespace benchreport
