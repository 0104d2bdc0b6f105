#pragma once
// The `dlls` text report for people.

#include <string>
#include <vector>

#include "dotnet_dll/assembly.hpp"

namespace ombrix::report {

// The coloured report, ending with a line break. Names, references and paths are shown through
// text::terminal_safe, so the report never fails.
std::string render_dlls_text(const std::vector<dotnet_dll::AssemblyInfo>& assemblies);

}  // namespace ombrix::report
