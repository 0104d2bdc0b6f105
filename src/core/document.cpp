/*
 * Turns a JSON document into text, through either the YAML emitter or the JSON dumper.
 */
#include "core/document.hpp"

#include "core/json.hpp"
#include "core/yaml_writer.hpp"

namespace ombrix::document {

std::string render(const nlohmann::ordered_json& doc, bool yaml, bool compact) {
    if (yaml) return yaml::emit(doc);
    return json::dump(doc, compact);
}

}  // namespace ombrix::document
