#pragma once
// The JSON form of a project's per-type metrics.

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "source_scan/records.hpp"

namespace ombrix::documents {

void serialize_type_metrics_map(const std::map<std::string, source_scan::TypeMetrics>& metrics,
                                nlohmann::ordered_json& out);

}  // namespace ombrix::documents
