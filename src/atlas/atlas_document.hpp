#pragma once
// The atlas document: one mapping of root, composition roots, areas, projects, cycles, orphans,
// unresolved references and, when a check found something, the findings.

#include <string>

#include <nlohmann/json.hpp>

#include "atlas/atlas.hpp"
#include "core/error.hpp"

namespace ombrix::atlas {

// The document tree, lists in the atlas's order. Every list key is written, empty or not; a
// project's `weight` only when it has one; `findings` only when a bucket holds an entry. Fails with
// "path contains invalid UTF-8 characters" when a path's text is not valid UTF-8.
Result<nlohmann::ordered_json> serialize_atlas(const Atlas& atlas);

// The document text: YAML when `yaml` is set, else one-line JSON when `compact` is set, else pretty
// JSON. Fails like serialize_atlas.
Result<std::string> render_atlas(const Atlas& atlas, bool yaml, bool compact);

}  // namespace ombrix::atlas
