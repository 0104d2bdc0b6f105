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

    const std::filesystem::path gen = root / ".ombrix" / "gen";
    OMBRIX_TRY(fs::create_folders(gen));
    OMBRIX_TRY(add_gitignore_entries(root));
    OMBRIX_TRY(seed_areas_yaml(root));
    OMBRIX_TRY(seed_rules_yaml(root));

    AtlasRequest request;
    request.path = root;
    request.yaml = true;
    request.compact = false;
    request.output_dir = gen;
    request.check = true;
    request.references = true;
    return run_atlas(request);
}

}  // namespace ombrix::artifacts
