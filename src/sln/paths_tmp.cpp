// Temporary stand-in for the path services until the path module lands; dropped at merge.

#include <string>
#include <system_error>
#include <vector>

#include "core/siphash.hpp"
#include "core/unicode.hpp"
#include "sln/paths.hpp"

namespace ombrix::sln {

// The path is resolved on disk first; when that fails, it is cleaned up as text alone.
std::filesystem::path normalize_path(const std::filesystem::path& path) {
    std::error_code ec;
    auto canonical = std::filesystem::canonical(path, ec);
    if (!ec) return canonical;
    std::string text = path.string();
    for (char& c : text) if (c == '\\') c = '/';
    bool rooted = !text.empty() && text[0] == '/';
    std::vector<std::string> parts;
    size_t i = 0;
    // With `<=`, the text after the last '/' also becomes a part; empty parts from "//" or a
    // trailing '/' are dropped.
    while (i <= text.size()) {
        size_t j = text.find('/', i);
        if (j == std::string::npos) j = text.size();
        std::string part = text.substr(i, j - i);
        if (part == "..") {
            // Example: "a/./b/../c" becomes "a/c". A ".." above the root is dropped ("/../x" gives
            // "/x"), but an unrooted path keeps leading ".." ("../../a" stays).
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!rooted) parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    // A path that cancels out entirely, such as "a/..", becomes the empty string.
    std::string out = rooted ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) out += (k ? "/" : "") + parts[k];
    return out;
}

uint64_t path_key(const std::filesystem::path& path) {
    // Case and separators are unified before hashing, so "A\B" and "a/b" get the same key.
    std::string text = unicode::to_lower(path.string());
    for (char& c : text) if (c == '\\') c = '/';
    text.push_back(static_cast<char>(0xFF));
    return siphash13(text.data(), text.size());
}

}  // namespace ombrix::sln
