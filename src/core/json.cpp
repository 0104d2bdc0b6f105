#include "core/json.hpp"

#include "core/unicode.hpp"

namespace ombrix::json {

std::string dump(const nlohmann::ordered_json& doc, bool compact) {
    // The replacing error handler is the only path on which dump would throw (invalid UTF-8);
    // it writes the same U+FFFD per maximal invalid sequence as unicode::to_utf8_lossy.
    constexpr auto replace = nlohmann::ordered_json::error_handler_t::replace;
    return compact ? doc.dump(-1, ' ', false, replace) : doc.dump(2, ' ', false, replace);
}

Error invalid_path_error() { return Error("path contains invalid UTF-8 characters"); }

Result<std::string> path_text(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (!unicode::is_valid_utf8(text)) return invalid_path_error();
    return text;
}

std::string path_text_lossy(const std::filesystem::path& path) { return unicode::to_utf8_lossy(path.native()); }

}  // namespace ombrix::json
