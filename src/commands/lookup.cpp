// `ombrix lookup`: answers type-name and file queries from the artifacts of the nearest atlas folder.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "commands/handlers.hpp"
#include "core/fs.hpp"
#include "core/json.hpp"
#include "lookup/answer.hpp"
#include "lookup/by_file.hpp"
#include "lookup/by_type.hpp"

namespace ombrix::commands {

namespace stdfs = std::filesystem;

Status run_lookup(LookupArgs args) {
    if (args.names.empty() && args.file.empty()) return Error("pass at least one type name or `--file <path>`");

    // The working folder: where the atlas folder is sought, and what a `--file ./…` is taken from.
    // It is asked for only then, so that other runs with --atlas-dir never depend on it.
    std::optional<stdfs::path> cwd;
    const bool resolves_files = std::any_of(args.file.begin(), args.file.end(), [](const stdfs::path& f) {
        return lookup::names_file_from_working_folder(f);
    });
    if (!args.atlas_dir || resolves_files) {
        std::error_code ec;
        cwd = stdfs::current_path(ec);
        if (ec) return os_error(ec.value()).context("getting current directory");
    }
    stdfs::path atlas_dir;
    if (args.atlas_dir) {
        atlas_dir = *args.atlas_dir;
    } else {
        auto found = lookup::find_atlas_dir(*cwd);
        if (!found) {
            return make_error("no `.ombrix/gen` found walking up from {}. Run `ombrix init` at the repo root, or pass "
                              "--atlas-dir.",
                              json::path_text_lossy(*cwd));
        }
        atlas_dir = std::move(*found);
    }

    // Every query is answered from the same loaded artifacts; nothing is printed unless all succeed.
    lookup::ArtifactSet artifacts(std::move(atlas_dir));
    lookup::LookupAnswer answer;
    lookup::SignatureCache signatures;
    for (const auto& name : args.names) {
        OMBRIX_TRY_BIND(auto result, lookup::lookup_by_names(artifacts, name, !args.no_sig, args.min, signatures));
        answer.types.push_back(std::move(result));
    }
    for (const auto& file : args.file) {
        OMBRIX_TRY_BIND(auto result, lookup::lookup_by_file(artifacts, file, cwd.value_or(stdfs::path())));
        answer.files.push_back(std::move(result));
    }
    OMBRIX_TRY_BIND(auto text, lookup::render_answer(answer));
    return fs::write_stdout(text);
}

}  // namespace ombrix::commands
