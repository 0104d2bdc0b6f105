#pragma once
// Sorting helpers shared by the modules that build sorted, duplicate-free lists.

#include <algorithm>
#include <vector>

namespace ombrix {

// Sorts `v` ascending and drops repeated elements.
template <typename T>
void sort_unique(std::vector<T>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace ombrix
