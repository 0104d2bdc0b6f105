#pragma once
// The JSON form of per-type metrics, shared by the scan output and the metrics document.

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "model/scan_records.hpp"

namespace ombrix::documents {

// Sets `out` to one object: a member per type name in map order, each holding "loc", "members",
// "complexity", then "spans", "methods", "bases", "attributes" and "referenced_types", each of these
// five lists left out when empty. `member_types` is never written. Building the tree cannot fail.
void serialize_type_metrics_map(const std::map<std::string, model::TypeMetrics>& map,
                                nlohmann::ordered_json& out);

}  // namespace ombrix::documents
