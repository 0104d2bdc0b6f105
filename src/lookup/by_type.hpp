#pragma once
// `lookup NAME`: the declared types with that name, what the artifacts record about each, the
// projects where the name is ambiguous and the types deriving from it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "lookup/answer.hpp"
#include "lookup/artifact_readers.hpp"
#include "model/path_compare.hpp"
#include "source_scan/signatures.hpp"

namespace ombrix::lookup {

// The signatures of the source files read so far in one run, by the file's path as the metrics
// document lists it ('\' and '/' alike), so each file is parsed at most once per run.
using SignatureCache = std::map<std::filesystem::path, source_scan::SignatureMap, model::PathComponentLess>;

// One method line of the metrics document read back ("{name} L{first}-{last} loc={} cx={}"
// [" f={id}"] [" [{attributes}]"]). Numbers that are not given, or do not read, are 0.
struct ParsedMethod {
    std::string name;
    std::uint32_t line_start = 0;
    std::uint32_t line_end = 0;
    std::uint64_t loc = 0;
    std::uint64_t cx = 0;
    std::optional<std::uint32_t> file;  // the " f=" override
    bool operator==(const ParsedMethod&) const = default;
};

// The name is the text before the first blank; nullopt when there is no blank. The rest, up to an
// attribute list (" [" and all after it), is split at white space into tokens, a later token
// overriding an earlier one: "L{a}-{b}" sets both lines (a token without '-' changes nothing),
// "loc=", "cx=" and "f=" their value ("f=" with no number clears the override); other tokens are
// ignored. Nothing inside the attribute list can change the lines, counters or file.
std::optional<ParsedMethod> parse_method_line(std::string_view item);

// Answers one name query from `artifacts`. A type matches when its local name, or
// the part of it after the last '.', is the query's simple name (the text after the query's last
// '.'), within the namespace that the rest of the query names, if any: "Order" finds "Order" and a
// nested "Outer.Order" anywhere, "Shop.Domain.Order" only in the namespace "Shop.Domain". A type
// also matches when the whole query is its local name ("Outer.Inner") or its full name
// ("Shop.Outer.Inner"). References, ambiguity and subclasses go by the simple name alone.
// Uses metrics.yaml, classes.yaml and references.yaml, then endpoints.yaml; the first read or parse
// error ends the query. Candidates come from the metrics document, else from the classes document
// (then without spans, counts, bases or methods). Method lines show the one-line signature from the
// source file when `with_sig` holds and `min` does not, and leave out "loc=" and "cx=" under `min`;
// `min` also drops "users" from the endpoint entry.
// Fails with "atlas dir {} contains neither metrics.yaml nor classes.yaml" when both are missing.
Result<TypeQueryResult> lookup_by_names(ArtifactSet& artifacts, std::string_view query, bool with_sig, bool min,
                                        SignatureCache& signatures);

}  // namespace ombrix::lookup
