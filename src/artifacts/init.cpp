#include "artifacts/init.hpp"

#include <system_error>

#include <fmt/format.h>

#include "artifacts/atlas_run.hpp"
#include "artifacts/init_setup.hpp"
#include "core/fs.hpp"
#include "core/paths.hpp"

namespace ombrix::artifacts {

Status run_init(const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    if (ec) return os_error(ec.value()).context(fmt::format("resolving {}", path.string()));
    const std::filesystem::path root = paths::strip_verbatim_prefix(canonical);

    // The repository is outside input: a folder of .ombrix committed as a link would send our
    // writes elsewhere. Every such link is refused before anything is written; the artifact and
    // spec folders are then created and opened without following links, so that one planted
    // meanwhile is refused too and the writes go into the folders opened here.
    const std::filesystem::path working = ".ombrix";
    for (const char* folder : {"gen", "spec", "cache"}) OMBRIX_TRY(fs::check_no_links_below(root, working / folder));
    OMBRIX_TRY_BIND(auto gen, fs::open_folder_below(root, working / "gen"));
    OMBRIX_TRY(add_gitignore_entries(root));
    OMBRIX_TRY(seed_areas_yaml(root));
    OMBRIX_TRY(seed_rules_yaml(root));

    AtlasRequest request;
    request.path = root;
    request.yaml = true;
    request.compact = false;
    request.check = true;
    request.references = true;
    return run_atlas(request, gen);
}

}  // namespace ombrix::artifacts
