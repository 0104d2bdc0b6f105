#pragma once
// Which assembly references of built assemblies each binding redirect covers, and the redirects
// that no reference needs.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "binding_redirects/config.hpp"
#include "dotnet_dll/assembly.hpp"

namespace ombrix::binding_redirects {

// One reference covered by one redirect.
struct RedirectCause {
    std::filesystem::path config_path;             // the redirect's
    std::string assembly_name;                     // as the redirect spells it
    dotnet_dll::AssemblyVersion referenced_version;
    std::filesystem::path referencing_dll;         // the assembly that holds the reference

    bool operator==(const RedirectCause&) const = default;
};

// A redirect that no reference matched: copies of its fields as written.
struct UnusedRedirect {
    std::filesystem::path config_path;
    std::string assembly_name;
    std::string old_version;
    std::string new_version;

    bool operator==(const UnusedRedirect&) const = default;
};

struct RedirectCauses {
    std::vector<RedirectCause> causes;
    std::vector<UnusedRedirect> unused;
};

// Matches every reference of every assembly (assemblies, then their references, then the
// redirects, each in list order) against the redirects: names equal ignoring ASCII letter case;
// tokens likewise when both sides have one; and the reference's version inside the redirect's
// oldVersion range, both ends included, both ends versions (else the redirect matches nothing).
// One cause per match, nothing merged; the redirects that matched nothing, in list order, are the
// unused ones. newVersion and the assemblies' own identities take no part. Never fails.
RedirectCauses find_redirect_causes(const std::vector<BindingRedirect>& redirects,
                                    const std::vector<dotnet_dll::AssemblyInfo>& assemblies);

// From `position` on, the first redirect whose position is not marked in `used` (a position past
// the end of `used` counts as unmarked), as an UnusedRedirect; `position` is left just after it.
// Nothing once the redirects run out.
std::optional<UnusedRedirect> next_unused_redirect(const std::vector<BindingRedirect>& redirects,
                                                   const std::vector<bool>& used, std::size_t& position);

}  // namespace ombrix::binding_redirects
