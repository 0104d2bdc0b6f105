// `ombrix ts-dump`: what the parser and the extraction make of one C# file, for a person.

#include "commands/handlers.hpp"
#include "core/fs.hpp"
#include "core/source_text.hpp"
#include "source_scan/syntax_dump.hpp"

namespace ombrix::commands {

Status run_ts_dump(TsDumpArgs args) {
    OMBRIX_TRY_BIND(auto source, source_text::read_source_file(args.file, source_text::Mode::raw_utf8));
    const source_scan::SyntaxDump dump = source_scan::dump_syntax(args.file.string(), source, args.sexp);
    // A failed dump may leave part of its text to print before the error, or none.
    if (!dump.text.empty()) OMBRIX_TRY(fs::write_stdout(dump.text));
    return dump.status;
}

}  // namespace ombrix::commands
