#include "model/totals.hpp"

namespace ombrix::model {

Totals sum_totals(const Project& project) {
    Totals t;
    for (const auto& [name, metrics] : project.type_metrics) {
        t.types = saturating_add(t.types, 1);
        t.loc = saturating_add(t.loc, metrics.loc);
        t.members = saturating_add(t.members, metrics.members);
        t.complexity = saturating_add(t.complexity, metrics.complexity);
    }
    return t;
}

}  // namespace ombrix::model
