/*
 * Turns assembly records into the two shapes the dlls command prints: an ordered JSON array for
 * the document formats and a coloured text report. Both walk the records in the given order and
 * reuse format_assembly_version and format_assembly_reference, so versions and references read the
 * same in either shape. drop_public_key_tokens is applied beforehand when tokens are not wanted,
 * after which both shapes simply leave the token out.
 */
#include "dotnet_dll/dlls.hpp"

#include <fmt/format.h>

#include "core/terminal_text.hpp"
#include "core/unicode.hpp"
#include "report/style.hpp"

namespace ombrix::dotnet_dll {

namespace style = report::style;
using Json = nlohmann::ordered_json;

void drop_public_key_tokens(std::vector<AssemblyInfo>& assemblies) {
    for (AssemblyInfo& info : assemblies) {
        info.public_key_token.reset();
        for (AssemblyReference& ref : info.references) ref.public_key_token.reset();
    }
}

Result<Json> dlls_document(const std::vector<AssemblyInfo>& assemblies) {
    Json doc = Json::array();
    for (const AssemblyInfo& info : assemblies) {
        // The whole document fails on the first path that is not valid UTF-8, because JSON strings
        // must be UTF-8; entries already built are discarded.
        if (!unicode::is_valid_utf8(info.path.native())) return Error("path contains invalid UTF-8 characters");
        Json entry = Json::object();
        entry["path"] = info.path.native();
        // An absent name or version becomes an explicit null so the key stays present, while an
        // absent token drops its key entirely.
        entry["assembly_name"] = info.assembly_name ? Json(*info.assembly_name) : Json(nullptr);
        entry["version"] = info.version ? Json(format_assembly_version(*info.version)) : Json(nullptr);
        if (info.public_key_token) entry["public_key_token"] = *info.public_key_token;
        Json references = Json::array();
        // References are kept as their formatted text, not as nested objects.
        for (const AssemblyReference& ref : info.references) references.push_back(format_assembly_reference(ref));
        entry["references"] = std::move(references);
        doc.push_back(std::move(entry));
    }
    return doc;
}

std::string render_dlls_text(const std::vector<AssemblyInfo>& assemblies) {
    // The count covers every record, including those without a manifest.
    std::string out = fmt::format("{} {} assembly(s)\n", style::bold_green("Found"), assemblies.size());
    for (const AssemblyInfo& info : assemblies) {
        // Records without an Assembly row show "<no manifest>" and "?" in place of a name and
        // version.
        const std::string name = info.assembly_name ? text::terminal_safe(*info.assembly_name) : "<no manifest>";
        const std::string version = info.version ? format_assembly_version(*info.version) : "?";
        out += fmt::format("\n{} {} {}\n", style::cyan("\u25A0"), style::bold(name), style::dim(version));
        out += fmt::format("  path: {}\n", text::terminal_safe(info.path.native()));
        if (info.public_key_token) out += fmt::format("  publicKeyToken: {}\n", text::terminal_safe(*info.public_key_token));
        if (!info.references.empty()) {
            out += "  references:\n";
            for (const AssemblyReference& ref : info.references) {
                out += fmt::format("    - {}\n", text::terminal_safe(format_assembly_reference(ref)));
            }
        }
    }
    return out;
}

}  // namespace ombrix::dotnet_dll
