/*
 * Links binding redirects to the assembly references they cover. find_redirect_causes parses each
 * redirect's oldVersion range up front and tests every reference against every redirect through
 * matches. Each hit records a cause and marks that redirect as used. next_unused_redirect then
 * walks the marks from a caller-held position to list the redirects that matched nothing.
 */
#include "binding_redirects/causes.hpp"

#include "core/text.hpp"

namespace ombrix::binding_redirects {

namespace {

// A redirect's oldVersion as two bounds, or nothing when either end is no version.
struct Range {
    Version4 low;
    Version4 high;
};

std::optional<Range> range_of(const BindingRedirect& r) {
    const VersionRange texts = split_version_range(r.old_version);
    const std::optional<Version4> low = parse_version4(texts.low);
    const std::optional<Version4> high = parse_version4(texts.high);
    if (!low || !high) return std::nullopt;
    return Range{*low, *high};
}

Version4 widen(const dotnet_dll::AssemblyVersion& v) { return {v.major, v.minor, v.build, v.revision}; }

bool matches(const BindingRedirect& redirect, const std::optional<Range>& range,
             const dotnet_dll::AssemblyReference& reference) {
    if (!range) return false;
    if (!text::iequals_ascii(redirect.assembly_name, reference.name)) return false;
    // A token missing on either side does not block a match; only two present tokens that differ
    // do.
    if (redirect.public_key_token && reference.public_key_token &&
        !text::iequals_ascii(*redirect.public_key_token, *reference.public_key_token)) {
        return false;
    }
    const Version4 version = widen(reference.version);
    return range->low <= version && version <= range->high;
}

}  // namespace

RedirectCauses find_redirect_causes(const std::vector<BindingRedirect>& redirects,
                                    const std::vector<dotnet_dll::AssemblyInfo>& assemblies) {
    // Each range is read once, not once per reference.
    std::vector<std::optional<Range>> ranges;
    ranges.reserve(redirects.size());
    for (const BindingRedirect& r : redirects) ranges.push_back(range_of(r));

    RedirectCauses out;
    std::vector<bool> used(redirects.size(), false);
    for (const dotnet_dll::AssemblyInfo& assembly : assemblies) {
        for (const dotnet_dll::AssemblyReference& reference : assembly.references) {
            for (size_t i = 0; i < redirects.size(); ++i) {
                if (!matches(redirects[i], ranges[i], reference)) continue;
                used[i] = true;
                out.causes.push_back(
                    {redirects[i].config_path, redirects[i].assembly_name, reference.version, assembly.path});
            }
        }
    }
    // Each call moves position past the redirect it returns, so the loop visits each redirect once
    // and stops at the first nullopt.
    size_t position = 0;
    while (auto unused = next_unused_redirect(redirects, used, position)) out.unused.push_back(std::move(*unused));
    return out;
}

std::optional<UnusedRedirect> next_unused_redirect(const std::vector<BindingRedirect>& redirects,
                                                   const std::vector<bool>& used, std::size_t& position) {
    while (position < redirects.size()) {
        const size_t i = position++;
        // When `used` is shorter than the redirect list, the positions it does not reach count as
        // unused.
        if (i < used.size() && used[i]) continue;
        const BindingRedirect& r = redirects[i];
        return UnusedRedirect{r.config_path, r.assembly_name, r.old_version, r.new_version};
    }
    return std::nullopt;
}

}  // namespace ombrix::binding_redirects
