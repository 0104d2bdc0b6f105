#pragma once
// `lookup --file PATH`: the source files that PATH names, and the types declared in each.

#include <filesystem>

#include "core/error.hpp"
#include "lookup/answer.hpp"
#include "lookup/artifact_readers.hpp"

namespace ombrix::lookup {

// True when `query` ('\' read as '/') is absolute or begins with "./" or "../": it names one file
// from the working folder rather than the end of a path.
bool names_file_from_working_folder(const std::filesystem::path& query);

// Uses metrics.yaml and classes.yaml of `artifacts` (a read or parse error of either ends the query)
// and searches the metrics document, else the classes document (which lists no files, so nothing
// matches). The query is read with invalid UTF-8 replaced by U+FFFD and '\' as '/'.
// - A query that names a file from the working folder (see above) is joined to `working_dir`
//   (absolute) and cleaned lexically ("." and ".." resolved, links not followed). When it then lies
//   under the folder the artifacts describe (source_root of the atlas folder, itself taken from
//   `working_dir`), a file matches when its path, '\' read as '/', equals the query's path
//   relative to that folder.
// - Any other query matches every file whose path, '\' read as '/', ends with it, byte for byte:
//   "Customer.cs" also matches "BigCustomer.cs", and the empty query every file.
// Matches come project by project in document order, files by file id; a project whose entry has no
// "namespaces" mapping gives none. Each lists "{full name} L{first}-{last}" for every span of a type
// in that file, sorted, each once. The result keeps the query as typed.
// Fails with "atlas dir {} contains neither metrics.yaml nor classes.yaml" when both are missing.
Result<FileQueryResult> lookup_by_file(ArtifactSet& artifacts, const std::filesystem::path& query,
                                       const std::filesystem::path& working_dir);

}  // namespace ombrix::lookup
