#pragma once
// The written form of the endpoints document.

#include <string>

#include "core/error.hpp"
#include "endpoints/endpoints.hpp"

namespace ombrix::documents {

// YAML (`yaml`, whatever `compact` says), compact JSON (`compact`) or pretty JSON: "projects", each
// with "name", "path", "area" (when not empty) and "endpoints"; each endpoint with "kind", "type",
// and, when present or not empty, "route", "dtos", "extras", "methods" and "users". A method with
// nothing but its name is written as that name, a user without calls as its type. Fails with
// "path contains invalid UTF-8 characters" on a path that is not UTF-8.
Result<std::string> render_endpoints(const endpoints::EndpointsReport& report, bool yaml, bool compact);

}  // namespace ombrix::documents
