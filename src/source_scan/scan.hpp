#pragma once
// Extraction of one C# source text into a model::FileScan.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "model/scan_records.hpp"

namespace ombrix::source_scan {

Result<model::FileScan> scan_source(std::string_view text);
Result<std::vector<std::string>> scan_usings(std::string_view text);

}  // namespace ombrix::source_scan
