// Everything benchreport prints, in one include: the statistics' models and the renderers of
// the files and the models.
#pragma once

#include "comparison.h"
#include "csv_renderer.h"
#include "host_health.h"
#include "json_renderer.h"
#include "summary.h"
#include "text_renderer.h"
