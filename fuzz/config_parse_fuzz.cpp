// Feeds arbitrary text to the configuration-file reader and runs the redirect checks and the cause
// matching over whatever it reads. Besides not crashing: the result must not depend on a leading
// byte-order mark, every record carries the path it was given, and a redirect whose range holds its
// own low end is never unused when a reference to exactly that assembly and version is offered.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binding_redirects/causes.hpp"
#include "binding_redirects/checks.hpp"
#include "binding_redirects/config.hpp"

namespace {

using ombrix::binding_redirects::Version4;

// The low end of a redirect's range as an assembly version, when the range reads as two versions,
// is not empty, and the low end fits in four 16-bit numbers.
std::optional<ombrix::dotnet_dll::AssemblyVersion> coverable_low(std::string_view old_version) {
    using namespace ombrix::binding_redirects;
    const VersionRange range = split_version_range(old_version);
    const std::optional<Version4> low = parse_version4(range.low);
    const std::optional<Version4> high = parse_version4(range.high);
    if (!low || !high || *high < *low) return std::nullopt;
    for (std::uint32_t part : *low) {
        if (part > 65535) return std::nullopt;
    }
    return ombrix::dotnet_dll::AssemblyVersion{static_cast<std::uint16_t>((*low)[0]), static_cast<std::uint16_t>((*low)[1]),
                                               static_cast<std::uint16_t>((*low)[2]), static_cast<std::uint16_t>((*low)[3])};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ombrix;
    using namespace ombrix::binding_redirects;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path path = "fuzz/app.config";

    (void)parse_version4(input);
    (void)split_version_range(input);
    auto records = parse_config_file(input, path);
    if (input.substr(0, 3) != "\xEF\xBB\xBF") {
        auto with_bom = parse_config_file("\xEF\xBB\xBF" + std::string(input), path);
        if (records.ok() != with_bom.ok()) std::abort();
        if (records.ok() && *records != *with_bom) std::abort();
    }
    if (!records.ok()) return 0;

    dotnet_dll::AssemblyInfo assembly;
    assembly.path = "fuzz/App.dll";
    for (const BindingRedirect& r : *records) {
        if (r.config_path != path) std::abort();
        (void)parse_version4(r.new_version);
        if (auto low = coverable_low(r.old_version)) {
            assembly.references.push_back({r.assembly_name, r.public_key_token, *low});
        }
    }
    (void)find_inverted_redirects(*records);
    (void)find_inconsistent_redirects(*records);
    (void)find_duplicate_redirects(*records);

    const RedirectCauses matched = find_redirect_causes(*records, {assembly});
    if (matched.unused.size() > records->size()) std::abort();
    for (const UnusedRedirect& u : matched.unused) {
        if (coverable_low(u.old_version)) std::abort();
    }
    return 0;
}
