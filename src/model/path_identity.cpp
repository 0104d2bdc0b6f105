#include "model/path_identity.hpp"

#include "core/siphash.hpp"
#include "core/unicode.hpp"

namespace ombrix::model {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

uint64_t path_key_text(std::string_view text) {
    std::string bytes = unicode::to_lower(text);
    for (char& c : bytes) {
        if (c == '\\') c = '/';
    }
    bytes.push_back(static_cast<char>(0xFF));
    return siphash13(bytes.data(), bytes.size(), 0, 0);
}

uint64_t path_key(const std::filesystem::path& path) { return path_key_text(path.native()); }

std::string path_match_key(const std::filesystem::path& path) {
    const std::string& text = path.native();
    std::string key;
    size_t i = 0;
    // A leading pair of separators before a name marks a UNC share; keep it apart from a plain root.
    if (text.size() >= 3 && is_separator(text[0]) && is_separator(text[1]) && !is_separator(text[2])) {
        key.append(2, '/');
        i = 2;
    } else if (text.size() >= 2 && is_ascii_letter(text[0]) && text[1] == ':') {
        key.push_back(static_cast<char>(text[0] | 0x20));
        key.push_back(':');
        i = 2;
        if (i < text.size() && is_separator(text[i])) key.push_back('/');
    } else if (!text.empty() && is_separator(text[0])) {
        key.push_back('/');
    }
    const size_t prefix_len = key.size();
    bool first = true;
    while (i < text.size()) {
        while (i < text.size() && is_separator(text[i])) ++i;
        size_t j = i;
        while (j < text.size() && !is_separator(text[j])) ++j;
        if (j == i) break;
        std::string_view part(text.data() + i, j - i);
        // "." counts only at the very start of a relative path.
        bool keep = part != "." || (first && prefix_len == 0);
        if (keep) {
            if (key.size() > prefix_len) key.push_back('/');
            key.append(part);
        }
        first = false;
        i = j;
    }
    return key;
}

std::filesystem::path document_root(const paths::InputPath& input) {
    const std::filesystem::path folder = input.folder();
    return paths::normalize_path(folder.empty() ? std::filesystem::path(".") : folder);
}

}  // namespace ombrix::model
