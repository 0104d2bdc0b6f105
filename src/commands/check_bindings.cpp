// `ombrix check-bindings`: the binding-redirect checks of the configuration files beside the
// projects and, with --dlls, which references of built assemblies need each redirect.

#include <string>
#include <utility>
#include <vector>

#include "binding_redirects/causes.hpp"
#include "binding_redirects/checks.hpp"
#include "binding_redirects/config.hpp"
#include "commands/handlers.hpp"
#include "core/document.hpp"
#include "core/fs.hpp"
#include "core/paths.hpp"
#include "documents/bindings_document.hpp"
#include "dotnet_dll/assembly.hpp"
#include "graph/project_graph.hpp"
#include "model/path_identity.hpp"
#include "report/findings_report.hpp"
#include "sln/discovery.hpp"

namespace ombrix::commands {

namespace {

// JSON carries no final line break of its own; each text printed ends with one.
Result<std::string> render_tree(Result<json::Tree> tree, BindingsFormat format, bool compact) {
    if (!tree) return std::move(tree).error();
    std::string text = document::render(*tree, format == BindingsFormat::yaml, compact);
    if (format == BindingsFormat::json) text += '\n';
    return text;
}

}  // namespace

Status run_check_bindings(CheckBindingsArgs args) {
    const paths::InputPath input = paths::classify_input_path(args.path);
    // A .sln or .csproj PATH roots the config paths at its folder.
    const std::filesystem::path root = model::document_root(input);
    OMBRIX_TRY_BIND(auto projects, sln::discover_projects(input));
    const graph::ProjectGraph graph = graph::build_project_graph(std::move(projects), false);

    const std::vector<model::Finding> findings = binding_redirects::binding_redirect_findings(graph, root);
    if (args.format == BindingsFormat::text) {
        OMBRIX_TRY(fs::write_stdout(report::render_findings_text(findings, args.full)));
    } else {
        OMBRIX_TRY_BIND(auto text, render_tree(documents::findings_list_document(findings), args.format, args.compact));
        OMBRIX_TRY(fs::write_stdout(text));
    }
    if (!args.dlls) return {};

    // Collected afresh, so a config file that cannot be read is warned about a second time.
    const std::vector<binding_redirects::BindingRedirect> redirects =
        binding_redirects::collect_binding_redirects(graph, root);
    const std::vector<dotnet_dll::AssemblyInfo> assemblies = dotnet_dll::read_assemblies(*args.dlls);
    const binding_redirects::RedirectCauses matched = binding_redirects::find_redirect_causes(redirects, assemblies);
    if (args.format == BindingsFormat::text) {
        return fs::write_stdout(report::render_redirect_causes(matched.causes, matched.unused));
    }
    OMBRIX_TRY_BIND(auto text, render_tree(documents::redirect_causes_document(matched.causes, matched.unused),
                                           args.format, args.compact));
    // Two YAML documents need a separator to be one valid stream; two JSON texts need none.
    if (args.format == BindingsFormat::yaml) text = "---\n" + text;
    return fs::write_stdout(text);
}

}  // namespace ombrix::commands
