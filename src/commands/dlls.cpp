// `ombrix dlls`: identities and references of the assemblies below PATH.

#include <utility>

#include "commands/handlers.hpp"
#include "core/document.hpp"
#include "core/fs.hpp"
#include "documents/dlls_document.hpp"
#include "dotnet_dll/assembly.hpp"
#include "report/dlls_report.hpp"

namespace ombrix::commands {

Status run_dlls(DllsArgs args) {
    std::vector<dotnet_dll::AssemblyInfo> assemblies = dotnet_dll::read_assemblies(args.path);
    if (!args.pkt) dotnet_dll::drop_public_key_tokens(assemblies);
    if (args.format == DllsFormat::text) return fs::write_stdout(report::render_dlls_text(assemblies));

    OMBRIX_TRY_BIND(auto doc, documents::dlls_document(assemblies));
    std::string text = document::render(doc, args.format == DllsFormat::yaml, args.compact);
    // JSON carries no final line break of its own; the answer ends with one like every other.
    if (args.format == DllsFormat::json) text += '\n';
    return fs::write_stdout(text);
}

}  // namespace ombrix::commands
