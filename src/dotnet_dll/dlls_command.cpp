// The `dlls` command: identities and references of the assemblies below PATH.

#include <utility>

#include "cli/handlers.hpp"
#include "core/fs.hpp"
#include "dotnet_dll/assembly.hpp"
#include "dotnet_dll/dlls.hpp"

namespace ombrix::dotnet_dll {

Status run_dlls(cli::DllsArgs args) {
    std::vector<AssemblyInfo> assemblies = read_assemblies(args.path);
    if (!args.pkt) drop_public_key_tokens(assemblies);
    if (args.format == cli::DllsFormat::text) return fs::write_stdout(render_dlls_text(assemblies));

    auto doc = dlls_document(assemblies);
    if (!doc) return std::move(doc).error();
    // The YAML and JSON forms go through the shared document writer, which this build lacks so far.
    return make_error("the `dlls --format {}` output is not available yet in this version of ombrix",
                      args.format == cli::DllsFormat::json ? "json" : "yaml");
}

}  // namespace ombrix::dotnet_dll
