// Feeds arbitrary text to the YAML reader. Whatever reads as a JSON-like value must survive the
// emitter and a second read unchanged.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json.hpp"
#include "core/yaml_reader.hpp"
#include "core/yaml_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ombrix;
    std::string_view input(reinterpret_cast<const char*>(data), size);

    auto node = yaml::parse(input);
    if (!node.ok()) return 0;
    (void)yaml::check_unique_keys(*node);
    auto value = yaml::to_json(*node);
    if (!value.ok()) return 0;

    const std::string text = yaml::emit(*value);
    auto again = yaml::parse(text);
    if (!again.ok()) std::abort();
    auto value_again = yaml::to_json(*again);
    if (!value_again.ok()) std::abort();
    // Compared through the JSON text, where a NaN is null like everything the emitter writes for it.
    if (json::dump(*value_again, true) != json::dump(*value, true)) std::abort();
    if (yaml::emit(*value_again) != text) std::abort();
    return 0;
}
