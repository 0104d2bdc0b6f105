#pragma once
// Small helpers for building document trees.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace ombrix::documents {

// Appends a member to a JSON object whose keys the caller adds unique and already in order (the
// keys of an ordered map): the object's own insertion searches its members one by one, which is
// quadratic over a large map.
inline void append_member(nlohmann::ordered_json& object, std::string key, nlohmann::ordered_json value) {
    if (!object.is_object()) object = nlohmann::ordered_json::object();
    auto& members = static_cast<nlohmann::ordered_json::object_t::Container&>(
        object.get_ref<nlohmann::ordered_json::object_t&>());
    members.emplace_back(std::move(key), std::move(value));
}

// A JSON array of texts.
inline nlohmann::ordered_json text_array(const std::vector<std::string>& texts) {
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    for (const auto& t : texts) a.push_back(t);
    return a;
}

}  // namespace ombrix::documents
