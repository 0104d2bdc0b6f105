#pragma once
// How the classes and metrics documents file a type under one of its project's namespaces, and the
// namespace and kind nesting they write.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "model/project.hpp"
#include "model/scan_records.hpp"

namespace ombrix::documents {

// The namespace key of the types that no declared namespace of their project holds.
inline constexpr std::string_view kGlobalNamespace = "<global>";

// Sorts namespace texts by byte length, longest first; equal lengths keep their order (stable).
void sort_namespaces_by_length_desc(std::vector<std::string_view>& namespaces);
// The project's declared namespaces in that order, views into the project.
std::vector<std::string_view> namespaces_longest_first(const model::Project& project);

struct NamespaceSplit {
    std::string_view ns;     // a namespace of the list, or kGlobalNamespace
    std::string_view local;  // the rest of the full name after the namespace and its '.'
};

// Files `full_name` under the first namespace N of `longest_first` (as ordered above) that the name
// begins with, followed by a '.'; the local name is the text after that '.', further dots included.
// A name that no namespace fits goes under "<global>" with its whole text as local name. The views
// point into the arguments.
NamespaceSplit split_namespace(std::string_view full_name, const std::vector<std::string_view>& longest_first);

// An object with a member per namespace, each holding a member per kind word (in kind order) whose
// value `leaf(value)` makes.
template <typename Value, typename Leaf>
json::Tree namespaces_tree(const std::map<std::string, std::map<model::TypeKind, Value>>& namespaces, Leaf leaf) {
    json::Tree tree = json::Tree::object();
    for (const auto& [ns, kinds] : namespaces) {
        json::Tree by_kind = json::Tree::object();
        for (const auto& [kind, value] : kinds) {
            json::append_member(by_kind, std::string(model::type_kind_word(kind)), leaf(value));
        }
        json::append_member(tree, ns, std::move(by_kind));
    }
    return tree;
}

}  // namespace ombrix::documents
