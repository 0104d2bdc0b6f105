#pragma once
// A small project graph shared by the tests of its writers.

#include <utility>
#include <vector>

#include "graph/project_graph.hpp"
#include "support/project_fixture.hpp"

namespace ombrix::testing {

// App (id 20) references Lib (id 10) and a missing project, and the package Logging; Zed (id 5)
// stands alone. Discovery order: by name.
inline graph::ProjectGraph small_graph(bool packages) {
    std::vector<model::Project> projects;
    projects.push_back(make_project(20, "App", {"Lib", "Missing"}, {"Logging"}));
    projects.push_back(make_project(10, "Lib"));
    projects.push_back(make_project(5, "Zed"));
    return graph::build_project_graph(std::move(projects), packages);
}

}  // namespace ombrix::testing
