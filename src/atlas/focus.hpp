#pragma once
// One project of the atlas named by free text, and its neighbourhood: what it depends on and what
// depends on it, a given number of hops out, with every reference among the projects gathered.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "atlas/atlas.hpp"
#include "core/error.hpp"

namespace ombrix::atlas {

// At most this many names are listed by the suffix and substring stages of a query.
inline constexpr size_t kQueryCandidateLimit = 20;

// The display id of the one project that `query` names. A query holding "#" that equals a display
// id (case-sensitive) selects that project. Otherwise names are compared with the query in Unicode
// lower case, in three stages, the first verdict ending the search:
//   exact:     one equal name selects it; two or more are ambiguous, however many;
//   suffix:    one name ending with the query selects it; 2 to 20 are ambiguous; none or more
//              than 20 go on to the next stage;
//   substring: one name containing the query selects it; 2 to 20 are ambiguous; none fails with
//              "no project matched"; more than 20 fail with "{count} projects matched; refine the query".
// An ambiguous query fails with "ambiguous project query, candidates:\n" and one line "  {name}\n"
// per matching project in atlas order (so the text ends with a line break, and two projects of one
// name are listed twice). Every failure is an Error of kind `selection`; nothing is printed.
Result<std::string> resolve_project_query(const Atlas& atlas, std::string_view query);

// The neighbourhood of one project. Refers into the atlas it was cut from.
struct FocusView {
    // The projects gathered, the focus included, by layer, then name (bytes), then display id.
    std::vector<const AtlasProject*> nodes;
    // Every reference (from, to) whose two ends are nodes, grouped by the referencing project in
    // atlas order, each group in reference order; a reference listed twice appears twice.
    std::vector<std::pair<std::string, std::string>> edges;
    std::string focus;  // display id of the focus project
    uint32_t up = 0;
    uint32_t down = 0;
};

// The projects reached from `focus_id` by at most `down` forward hops and at most `up` backward
// hops, walked level by level. Both walks share one visited set, the downward walk first, so a
// project reached going down is neither added again nor expanded going up. `focus_id` is a display
// id as resolve_project_query returns it. Never fails.
FocusView focus_neighbourhood(const Atlas& atlas, const std::string& focus_id, uint32_t up, uint32_t down);

}  // namespace ombrix::atlas
