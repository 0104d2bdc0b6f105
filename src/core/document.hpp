#pragma once
// The form selector shared by every document writer.

#include <string>

#include <nlohmann/json.hpp>

namespace ombrix::document {

// YAML when `yaml` is set, whatever `compact` says; otherwise compact JSON when `compact` is set,
// else pretty JSON.
std::string render(const nlohmann::ordered_json& doc, bool yaml, bool compact);

}  // namespace ombrix::document
