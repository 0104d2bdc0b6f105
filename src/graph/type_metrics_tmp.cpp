// Temporary stand-in for the type-metrics writer until the documents module lands; dropped at merge.

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "documents/type_metrics.hpp"

namespace ombrix::documents {

// Replaces whatever `out` held with one object per type name, in the map's ascending name order.
// loc, members and complexity are always written; spans, methods, bases, attributes and
// referenced_types only when non-empty.
void serialize_type_metrics_map(const std::map<std::string, source_scan::TypeMetrics>& metrics,
                                nlohmann::ordered_json& out) {
    out = nlohmann::ordered_json::object();
    for (const auto& [name, m] : metrics) {
        nlohmann::ordered_json t = nlohmann::ordered_json::object();
        t["loc"] = m.loc;
        t["members"] = m.members;
        t["complexity"] = m.complexity;
        if (!m.spans.empty()) {
            auto& a = t["spans"] = nlohmann::ordered_json::array();
            for (const auto& s : m.spans) a.push_back(fmt::format("f{}:{}-{}", s.file, s.line_start, s.line_end));
        }
        if (!m.methods.empty()) {
            auto& a = t["methods"] = nlohmann::ordered_json::array();
            for (const auto& mm : m.methods) {
                // Attributes are joined with comma and space inside brackets after a leading
                // space, e.g. " [Obsolete, Test]"; with none the suffix is empty.
                std::string attrs = mm.attributes.empty() ? "" : fmt::format(" [{}]", fmt::join(mm.attributes, ", "));
                if (mm.file)
                    a.push_back(fmt::format("{} L{}-{} loc={} cx={} f={}{}", mm.name, mm.line_start, mm.line_end, mm.loc,
                                            mm.complexity, *mm.file, attrs));
                else
                    a.push_back(fmt::format("{} L{}-{} loc={} cx={}{}", mm.name, mm.line_start, mm.line_end, mm.loc,
                                            mm.complexity, attrs));
            }
        }
        if (!m.bases.empty()) t["bases"] = m.bases;
        if (!m.attributes.empty()) t["attributes"] = m.attributes;
        if (!m.referenced_types.empty()) t["referenced_types"] = m.referenced_types;
        out[name] = std::move(t);
    }
}

}  // namespace ombrix::documents
