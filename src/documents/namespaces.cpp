/*
 * Orders a project's declared namespaces longest first and uses that order to split a full type
 * name, so that a longer namespace wins over a shorter one it begins with.
 */
#include "documents/namespaces.hpp"

#include <algorithm>

namespace ombrix::documents {

void sort_namespaces_by_length_desc(std::vector<std::string_view>& namespaces) {
    std::stable_sort(namespaces.begin(), namespaces.end(),
                     [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
}

std::vector<std::string_view> namespaces_longest_first(const model::Project& project) {
    std::vector<std::string_view> out(project.declared_namespaces.begin(), project.declared_namespaces.end());
    sort_namespaces_by_length_desc(out);
    return out;
}

NamespaceSplit split_namespace(std::string_view full_name, const std::vector<std::string_view>& longest_first) {
    for (std::string_view ns : longest_first) {
        // The size check keeps full_name[ns.size()] in range and rejects a name equal to the
        // namespace: "A.B.C" against "A.B" gives local "C", while "A.BX" does not fit "A.B".
        if (full_name.size() > ns.size() && full_name.starts_with(ns) && full_name[ns.size()] == '.') {
            return {ns, full_name.substr(ns.size() + 1)};
        }
    }
    return {kGlobalNamespace, full_name};
}

}  // namespace ombrix::documents
