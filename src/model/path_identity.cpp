#include "model/path_identity.hpp"

#include "core/siphash.hpp"
#include "core/unicode.hpp"
#include "model/path_compare.hpp"

namespace ombrix::model {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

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
    std::vector<std::string_view> names;
    // "." counts only at the very start of a relative path.
    if (!text.empty() && text[0] == '.' && (text.size() == 1 || is_separator(text[1]))) names.push_back(".");
    for (const PathComponent& c : split_path(text)) {
        switch (c.kind) {
            case PathComponent::Kind::share:
                // Server and share lead the names, each once however the separators between them
                // are written; the separator after the share is one between names, not a root.
                key = "//";
                for (const PathComponent& n : split_path(c.text.substr(1))) {
                    if (n.kind == PathComponent::Kind::name) names.push_back(n.text);
                }
                break;
            case PathComponent::Kind::drive:
                key = {static_cast<char>(c.text[0] | 0x20), ':'};
                break;
            case PathComponent::Kind::root:
                if (key != "//") key.push_back('/');
                break;
            case PathComponent::Kind::name:
                names.push_back(c.text);
                break;
        }
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) key.push_back('/');
        key.append(names[i]);
    }
    return key;
}

std::filesystem::path document_root(const paths::InputPath& input) {
    const std::filesystem::path folder = input.folder();
    return paths::normalize_path(folder.empty() ? std::filesystem::path(".") : folder);
}

}  // namespace ombrix::model
