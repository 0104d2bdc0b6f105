// `ombrix lookup`: answers type-name and file queries from the artifacts of the nearest atlas folder.

#include <filesystem>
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

    stdfs::path atlas_dir;
    if (args.atlas_dir) {
        atlas_dir = *args.atlas_dir;
    } else {
        std::error_code ec;
        const stdfs::path cwd = stdfs::current_path(ec);
        if (ec) return os_error(ec.value()).context("getting current directory");
        auto found = lookup::find_atlas_dir(cwd);
        if (!found) {
            return make_error("no `.ombrix/gen` found walking up from {}. Run `ombrix init` at the repo root, or pass "
                              "--atlas-dir.",
                              json::path_text_lossy(cwd));
        }
        atlas_dir = std::move(*found);
    }

    // Nothing is printed unless every query succeeds.
    lookup::LookupAnswer answer;
    lookup::SignatureCache signatures;
    for (const auto& name : args.names) {
        auto result = lookup::lookup_by_names(atlas_dir, name, !args.no_sig, args.min, signatures);
        if (!result) return std::move(result).error();
        answer.types.push_back(std::move(*result));
    }
    for (const auto& file : args.file) {
        auto result = lookup::lookup_by_file(atlas_dir, file);
        if (!result) return std::move(result).error();
        answer.files.push_back(std::move(*result));
    }
    auto text = lookup::render_answer(answer);
    if (!text) return std::move(text).error();
    return fs::write_stdout(*text);
}

}  // namespace ombrix::commands
