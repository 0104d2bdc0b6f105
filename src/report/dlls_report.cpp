/*
 * Builds the human-readable `dlls` report: a count line, then one block per assembly with its
 * name, version, path, optional public key token and references. A missing manifest name or
 * version gets a placeholder instead of dropping the block, so the count on the first line matches
 * the number of blocks.
 */
#include "report/dlls_report.hpp"

#include <fmt/format.h>

#include "core/terminal_text.hpp"
#include "report/style.hpp"

namespace ombrix::report {

std::string render_dlls_text(const std::vector<dotnet_dll::AssemblyInfo>& assemblies) {
    std::string out = fmt::format("{} {} assembly(s)\n", style::bold_green("Found"), assemblies.size());
    for (const dotnet_dll::AssemblyInfo& info : assemblies) {
        const std::string name = info.assembly_name ? text::terminal_safe(*info.assembly_name) : "<no manifest>";
        const std::string version = info.version ? dotnet_dll::format_assembly_version(*info.version) : "?";
        out += fmt::format("\n{} {} {}\n", style::cyan("\u25A0"), style::bold(name), style::dim(version));
        out += fmt::format("  path: {}\n", text::terminal_safe(info.path.native()));
        // The token line and the references section appear only when there is something to show.
        if (info.public_key_token) out += fmt::format("  publicKeyToken: {}\n", text::terminal_safe(*info.public_key_token));
        if (!info.references.empty()) {
            out += "  references:\n";
            for (const dotnet_dll::AssemblyReference& ref : info.references) {
                out += fmt::format("    - {}\n", text::terminal_safe(dotnet_dll::format_assembly_reference(ref)));
            }
        }
    }
    return out;
}

}  // namespace ombrix::report
