#pragma once
// The written form of a Totals record, shared by the atlas weights and the metrics document.

#include <nlohmann/json.hpp>

#include "model/totals.hpp"

namespace ombrix::documents {

// A mapping with "types", "loc", "members", "complexity" in this order.
nlohmann::ordered_json serialize_totals(const model::Totals& totals);

}  // namespace ombrix::documents
