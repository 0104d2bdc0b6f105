#pragma once
// `lookup --file PATH`: the source files whose path ends with PATH, and the types declared in each.

#include <filesystem>

#include "core/error.hpp"
#include "lookup/answer.hpp"

namespace ombrix::lookup {

// Loads metrics.yaml and classes.yaml from `atlas_dir` (a read or parse error of either ends the
// query) and searches the metrics document, else the classes document (which lists no files, so
// nothing matches). A file matches when its path, with '\' read as '/', ends with the query
// (invalid UTF-8 replaced by U+FFFD, '\' read as '/'), byte for byte: "Customer.cs" also matches
// "BigCustomer.cs", and the empty query every file. Matches come project by project in document
// order, files by file id; a project whose entry has no "namespaces" mapping gives none. Each lists
// "{full name} L{first}-{last}" for every span of a type in that file, sorted, each once.
// Fails with "atlas dir {} contains neither metrics.yaml nor classes.yaml" when both are missing.
Result<FileQueryResult> lookup_by_file(const std::filesystem::path& atlas_dir, const std::filesystem::path& query);

}  // namespace ombrix::lookup
