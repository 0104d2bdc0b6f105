#pragma once
// The written forms of findings: the findings mapping (the checks document, and the value of the
// atlas's `findings`) and the flat finding, one mapping per finding that opens with its "kind".
// Nothing is sorted or dropped here; the records hold their entries in written order.

#include <string>

#include <nlohmann/json.hpp>

#include "analysis/findings.hpp"
#include "core/error.hpp"
#include "model/finding.hpp"

namespace ombrix::documents {

// The findings mapping: a key per non-empty bucket, in bucket order; {} when every bucket is empty.
// Fails with "path contains invalid UTF-8 characters" when a path (an unresolved target, a
// configuration file) is not valid UTF-8.
Result<nlohmann::ordered_json> serialize_findings(const analysis::Findings& findings);

// One finding: "kind" with the kind's name, then the kind's fields. Fails like serialize_findings.
Result<nlohmann::ordered_json> serialize_flat_finding(const model::Finding& finding);

// The checks document: YAML when `yaml` is set, else one-line JSON when `compact` is set, else
// pretty JSON. Fails like serialize_findings.
Result<std::string> render_checks(const analysis::Findings& findings, bool yaml, bool compact);

}  // namespace ombrix::documents
