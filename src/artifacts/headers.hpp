#pragma once
// The comment headers of the YAML artifacts and the text of the folder's AGENTS.md guide.

#include <string>
#include <string_view>

namespace ombrix::artifacts {

// The documents of the artifact set that are written as YAML or JSON, in the order of the set.
enum class ArtifactDocument { atlas, classes, metrics, checks, references, tips, endpoints };

// The file name stem of a document: "atlas", "classes", ... (the extension is added per run).
std::string_view artifact_stem(ArtifactDocument document);

// The comment header that goes before the YAML form of a document (never before JSON): lines that
// begin with "#", the first naming the file, each ending with a line feed, the last one too.
std::string_view artifact_header(ArtifactDocument document);

// AGENTS.md: the fixed head, one line per document written by this run with `extension` ("yaml" or
// "json") in its file name (the checks line only with `checks`, the references line only with
// `references`), then the lines of build-deps.json and build-plan.json.
std::string agents_md_text(std::string_view extension, bool checks, bool references);

}  // namespace ombrix::artifacts
