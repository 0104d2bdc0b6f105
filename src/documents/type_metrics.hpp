#pragma once
// The JSON form of per-type metrics, shared by the scan output and the metrics document.

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "source_scan/records.hpp"

namespace ombrix::documents {

// Sets `out` to one object: a member per type name in map order, each holding "loc", "members",
// "complexity", then "spans", "methods", "bases", "attributes" and "referenced_types", each of these
// five lists left out when empty. `member_types` is never written. Building the tree cannot fail.
void serialize_type_metrics_map(const std::map<std::string, source_scan::TypeMetrics>& map,
                                nlohmann::ordered_json& out);

// An independent copy with every field and every list element equal to the source's.
source_scan::TypeMetrics clone_type_metrics(const source_scan::TypeMetrics& metrics);

}  // namespace ombrix::documents
