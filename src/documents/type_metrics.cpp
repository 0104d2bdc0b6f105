/*
 * Writes a map of type metrics as an ordered JSON object with one entry per type name, in the
 * map's order. Each entry holds loc, members and complexity, then spans, methods, bases,
 * attributes and referenced types, and each of those lists is left out when empty. Spans and
 * methods are packed into one-line texts, so every list in an entry is an array of strings.
 */
#include "documents/type_metrics.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace ombrix::documents {

namespace {

using model::MethodMetrics;
using model::TypeMetrics;

std::string method_line(const model::MethodMetrics& m) {
    std::string attributes;
    if (!m.attributes.empty()) attributes = fmt::format(" [{}]", fmt::join(m.attributes, ", "));
    if (m.file) {
        return fmt::format("{} L{}-{} loc={} cx={} f={}{}", m.name, m.line_start, m.line_end, m.loc, m.complexity,
                           *m.file, attributes);
    }
    return fmt::format("{} L{}-{} loc={} cx={}{}", m.name, m.line_start, m.line_end, m.loc, m.complexity, attributes);
}

void put_texts(nlohmann::ordered_json& object, const char* key, const std::vector<std::string>& texts) {
    if (texts.empty()) return;
    // object[key] creates the member, and the reference it returns lets the loop fill the array in
    // place.
    auto& array = object[key] = nlohmann::ordered_json::array();
    for (const auto& t : texts) array.push_back(t);
}

}  // namespace

void serialize_type_metrics_map(const std::map<std::string, model::TypeMetrics>& map, nlohmann::ordered_json& out) {
    out = nlohmann::ordered_json::object();
    // The map's keys are unique and already in order, so members are appended directly: the object's
    // own insertion searches its members one by one, which is quadratic over a large project.
    auto& members = static_cast<nlohmann::ordered_json::object_t::Container&>(
        out.get_ref<nlohmann::ordered_json::object_t&>());
    // Reserving first keeps the emplace_back calls from reallocating the member vector.
    members.reserve(map.size());
    for (const auto& [name, m] : map) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["loc"] = m.loc;
        entry["members"] = m.members;
        entry["complexity"] = m.complexity;
        if (!m.spans.empty()) {
            auto& spans = entry["spans"] = nlohmann::ordered_json::array();
            for (const auto& s : m.spans) spans.push_back(fmt::format("f{}:{}-{}", s.file, s.line_start, s.line_end));
        }
        if (!m.methods.empty()) {
            auto& methods = entry["methods"] = nlohmann::ordered_json::array();
            for (const auto& method : m.methods) methods.push_back(method_line(method));
        }
        put_texts(entry, "bases", m.bases);
        put_texts(entry, "attributes", m.attributes);
        put_texts(entry, "referenced_types", m.referenced_types);
        // The key is copied from the const map, while the finished entry is moved in.
        members.emplace_back(name, std::move(entry));
    }
}

}  // namespace ombrix::documents
