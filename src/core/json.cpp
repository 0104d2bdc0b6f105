/*
 * Writes document trees as JSON text and turns filesystem paths into tree values. A path's native
 * text is checked for UTF-8: path_text and path_value refuse invalid text with invalid_path_error,
 * while path_text_lossy substitutes U+FFFD.
 */
#include "core/json.hpp"

#include "core/unicode.hpp"

namespace ombrix::json {

std::string dump(const Tree& doc, bool compact) {
    // With the replacing error handler nlohmann's dump cannot throw on text; nothing else in a
    // tree of strings, numbers and collections can fail.
    return compact ? doc.dump(-1, ' ', false, Tree::error_handler_t::replace)
                   : doc.dump(2, ' ', false, Tree::error_handler_t::replace);
}

Error invalid_path_error() { return Error("path contains invalid UTF-8 characters"); }

Result<std::string> path_text(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (!unicode::is_valid_utf8(text)) return invalid_path_error();
    return text;
}

std::string path_text_lossy(const std::filesystem::path& path) {
    const std::string& native = path.native();
    return unicode::is_valid_utf8(native) ? native : unicode::to_utf8_lossy(native);
}

Result<Tree> path_value(const std::filesystem::path& path) {
    OMBRIX_TRY_BIND(auto text, path_text(path));
    return Tree(std::move(text));
}

Tree text_array(const std::vector<std::string>& texts) {
    Tree a = Tree::array();
    // Reserving the known count lets every push_back land without the array growing again.
    a.get_ref<Tree::array_t&>().reserve(texts.size());
    for (const auto& t : texts) a.push_back(t);
    return a;
}

void append_member(Tree& object, std::string key, Tree value) {
    // A value that is not an object, such as the default null, is replaced by an empty object, and
    // its old content is dropped.
    if (!object.is_object()) object = Tree::object();
    // The ordered object's map is built on a vector of key-value pairs; casting to that vector
    // reaches its emplace_back, which skips the map's key search, so a repeated key is not
    // detected here.
    auto& members = static_cast<Tree::object_t::Container&>(object.get_ref<Tree::object_t&>());
    members.emplace_back(std::move(key), std::move(value));
}

}  // namespace ombrix::json
