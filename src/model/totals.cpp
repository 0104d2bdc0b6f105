/*
 * Counts a project's type_metrics entries and sums their lines, members and complexity, using
 * additions that stop at the u32 maximum.
 */
#include "model/totals.hpp"

#include <limits>

namespace ombrix::model {

namespace {

uint32_t saturating_add(uint32_t a, uint32_t b) {
    const uint32_t max = std::numeric_limits<uint32_t>::max();
    // Testing b against max - a cannot overflow: a = 4294967290 and b = 10 give 10 > 5, so the
    // result is max.
    return b > max - a ? max : a + b;
}

}  // namespace

Totals sum_totals(const sln::Project& project) {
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
