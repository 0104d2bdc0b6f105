/*
 * Writes a Totals record as an ordered JSON object whose four counts keep the order they are
 * assigned in.
 */
#include "documents/totals.hpp"

namespace ombrix::documents {

nlohmann::ordered_json serialize_totals(const model::Totals& totals) {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["types"] = totals.types;
    o["loc"] = totals.loc;
    o["members"] = totals.members;
    o["complexity"] = totals.complexity;
    return o;
}

}  // namespace ombrix::documents
