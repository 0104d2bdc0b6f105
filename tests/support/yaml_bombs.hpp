#pragma once
// Small YAML files that would grow or be compared without end, for the tests of the readers and of
// the commands that read spec files and artifacts.

#include <cstddef>
#include <string>

namespace ombrix::testing {

// One anchored scalar of 1 MiB named `aliases` times in a list: 1 MiB a name once expanded.
inline std::string alias_bomb(size_t aliases = 200) {
    std::string text = "a: &a " + std::string(1 << 20, 'x') + "\nb: [";
    for (size_t i = 0; i < aliases; ++i) text += "*a, ";
    return text + "]\n";
}
// The reader's message for alias_bomb(n), n > 128: 128 copies fit, the alias at column 5 + 4 * 128
// does not.
inline constexpr const char* kAliasBombMessage = "aliases expand to more than 134217728 bytes at line 2 column 517";

// A mapping of `keys` keys, all the complex key `? [a]`: no two are equal.
inline std::string complex_key_bomb(size_t keys) {
    std::string text;
    for (size_t i = 0; i < keys; ++i) text += "? [a]\n: 1\n";
    return text;
}

}  // namespace ombrix::testing
