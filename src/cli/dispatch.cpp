#include "cli/dispatch.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "cli/handlers.hpp"

namespace ombrix::cli {

Status dispatch(CliCommand command) {
    return std::visit(
        [](auto&& args) -> Status {
            using T = std::decay_t<decltype(args)>;
            if constexpr (std::is_same_v<T, ScanArgs>) return graph::run_scan(std::move(args));
            else if constexpr (std::is_same_v<T, GraphArgs>) return graph::run_graph(std::move(args));
            else if constexpr (std::is_same_v<T, TsDumpArgs>) return source_scan::run_ts_dump(std::move(args));
            else if constexpr (std::is_same_v<T, AtlasArgs>) return atlas::run_atlas(std::move(args));
            else if constexpr (std::is_same_v<T, MetricsArgs>) return artifacts::run_metrics(std::move(args));
            else if constexpr (std::is_same_v<T, FocusArgs>) return atlas::run_focus(std::move(args));
            else if constexpr (std::is_same_v<T, LookupArgs>) return artifacts::run_lookup(std::move(args));
            else if constexpr (std::is_same_v<T, InitArgs>) return artifacts::run_init(std::move(args));
            else if constexpr (std::is_same_v<T, InstallSkillsArgs>) return artifacts::run_install_skills(args.project);
            else if constexpr (std::is_same_v<T, CheckBindingsArgs>)
                return binding_redirects::run_check_bindings(std::move(args));
            else {
                static_assert(std::is_same_v<T, DllsArgs>);
                return dotnet_dll::run_dlls(std::move(args));
            }
        },
        std::move(command));
}

int exit_status(const Status& result, std::string& to_stderr) {
    to_stderr.clear();
    if (result.ok()) return 0;
    const Error& e = result.error();
    switch (e.kind()) {
        case Error::Kind::broken_pipe:
            return 0;
        case Error::Kind::selection:
            to_stderr = e.message() + "\n";
            return 2;
        case Error::Kind::failure:
            break;
    }
    to_stderr = e.report();
    return 1;
}

}  // namespace ombrix::cli
