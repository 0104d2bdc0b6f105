#pragma once
// The size of a project's code: its types and the sums of their lines, members and complexity.

#include <cstdint>

#include "sln/project.hpp"

namespace ombrix::model {

struct Totals {
    uint32_t types = 0;
    uint32_t loc = 0;
    uint32_t members = 0;
    uint32_t complexity = 0;
    bool operator==(const Totals&) const = default;
};

// The number of entries of the project's `type_metrics` and the sums of their loc, members and
// complexity; every count and sum stops at 4294967295 instead of wrapping.
Totals sum_totals(const sln::Project& project);

}  // namespace ombrix::model
