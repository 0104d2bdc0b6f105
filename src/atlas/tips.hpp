#pragma once
// The tips read off the atlas's project references: merge and cluster candidates.

#include <string_view>

#include "atlas/atlas.hpp"
#include "documents/tips.hpp"

namespace ombrix::atlas {

// True when a piece of `name` between dots (empty pieces skipped), with ASCII capitals lowered,
// ends with "test", "tests", "testing" or "installer". Shop.Latest and Contest.Api are test names;
// Shop.TestData, Shop.Tester and Shop.Tests#2 are not.
bool is_test_or_installer_name(std::string_view name);

// Merge candidates: every project outside a cycle with a fan-in of exactly 1 whose full name is not
// a test or installer name, into its earliest consumer in atlas order unless that consumer's
// display id is such a name. Cluster candidates: the projects outside cycles, not named as tests
// or installers, with at least one consumer, grouped by their set of consumers; every group of two
// or more (medium for two, high for more). Both lists in document order. Never fails.
documents::Tips compute_tips(const Atlas& atlas);

}  // namespace ombrix::atlas
