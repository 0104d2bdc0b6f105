#pragma once
// What the parser and the extraction make of one C# file, as the text `ts-dump` prints for a person.

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace ombrix::source_scan {

// The dump's text and how it ended. When `status` is an error, `text` holds what is to be printed
// before it (possibly nothing).
struct SyntaxDump {
    std::string text;
    Status status;
};

// The dump of `source` (valid UTF-8), headed "file: {label}":
//   root: kind=compilation_unit  named_children={n}  bytes={n}  has_error={true|false}
//   usings (extracted): one row per using, as the scan extracts them
//   top-level named children: "[{first}..{last}] {kind:28} {first line of the text, 80 characters}"
// and, with `sexp`, "S-expression (with leaf text):" and render_sexp's text of the whole tree.
// Errors: "parse returned None" with no text; the scan's errors with the text up to the usings
// heading; render_sexp's errors with no text.
SyntaxDump dump_syntax(std::string_view label, std::string_view source, bool sexp);

}  // namespace ombrix::source_scan
