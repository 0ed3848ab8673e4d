#include "change_points.h"

namespace benchreport {

std::vector<ChangePoint> change_points(std::span<const double>, const ChangePointOptions&) {
  return {};
}

}  // namespace benchreport
