/*
 * Answers one type-name query. It walks the namespaces of metrics.yaml, or classes.yaml when
 * metrics is absent, and keeps every type that NameQuery accepts, filling each match from its
 * metrics entry when there is one. It then adds referencing projects and ambiguity from
 * references.yaml, subclasses from the metrics "bases" lists, and endpoint entries from
 * endpoints.yaml. Method lines are parsed during the walk but held beside the matches and written
 * at the end by write_methods. That step can read signatures from the sources through a cache that
 * the caller owns across queries.
 */
#include "lookup/by_type.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/sort.hpp"
#include "core/unicode.hpp"
#include "core/yaml_scalar.hpp"
#include "lookup/artifact_readers.hpp"

namespace ombrix::lookup {

namespace stdfs = std::filesystem;

std::optional<ParsedMethod> parse_method_line(std::string_view item) {
    const size_t blank = item.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    ParsedMethod m;
    m.name = std::string(item.substr(0, blank));
    // The attribute list is free text (`[Obsolete('Use L1-2 f=3')]`): only what stands before it counts.
    std::string_view rest = item.substr(blank);
    // When there is no " [", find returns npos and substr keeps the whole rest. Because rest
    // starts at the blank, a list right after the name is cut away too.
    rest = rest.substr(0, rest.find(" ["));

    constexpr auto u32_max = std::numeric_limits<std::uint32_t>::max();
    constexpr auto u64_max = std::numeric_limits<std::uint64_t>::max();
    size_t i = 0;
    while (i < rest.size()) {
        char32_t cp = 0;
        // Tokens are split on Unicode whitespace, stepping whole code points rather than bytes.
        size_t len = unicode::next_code_point(rest, i, cp);
        if (unicode::is_whitespace(cp)) {
            i += len;
            continue;
        }
        const size_t start = i;
        while (i < rest.size()) {
            len = unicode::next_code_point(rest, i, cp);
            if (unicode::is_whitespace(cp)) break;
            i += len;
        }
        const std::string_view token = rest.substr(start, i - start);
        // Line, loc and cx numbers that do not parse read as 0, while a bad "f=" value leaves the
        // file unset.
        auto number = [](std::string_view text, std::uint64_t max) { return parse_unsigned(text, max).value_or(0); };
        if (token.front() == 'L') {
            const std::string_view range = token.substr(1);
            const size_t dash = range.find('-');
            // An "L" token without '-' leaves the lines untouched. The index has already moved
            // past the token, so the loop still advances.
            if (dash == std::string_view::npos) continue;
            m.line_start = static_cast<std::uint32_t>(number(range.substr(0, dash), u32_max));
            m.line_end = static_cast<std::uint32_t>(number(range.substr(dash + 1), u32_max));
        } else if (token.starts_with("loc=")) {
            m.loc = number(token.substr(4), u64_max);
        } else if (token.starts_with("cx=")) {
            m.cx = number(token.substr(3), u64_max);
        } else if (token.starts_with("f=")) {
            auto id = parse_unsigned(token.substr(2), u32_max);
            m.file = id ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*id)) : std::nullopt;
        }
    }
    return m;
}

namespace {

// A method line read back, with the text of the file it lies in.
struct MethodLine {
    ParsedMethod method;
    std::string file;
};

std::string file_text(const std::vector<std::string>& files, std::uint32_t id) {
    // An id past the end of the file list is shown as "f{id}" rather than failing.
    return id < files.size() ? files[id] : fmt::format("f{}", id);
}

std::optional<std::uint64_t> count_value(const yaml::Node& entry, std::string_view key) {
    const yaml::Node* value = entry.find(key);
    // Only an integer scalar counts; a string such as "12" or a float gives no value.
    if (value == nullptr || !value->is_scalar() || value->scalar_type() != yaml::ScalarType::integer) return std::nullopt;
    // A negative integer is treated as absent instead of being passed to core_uint.
    if (value->text.starts_with('-')) return std::nullopt;
    return yaml::core_uint(value->text);
}

std::vector<std::string> string_items(const yaml::Node* sequence) {
    std::vector<std::string> out;
    if (sequence == nullptr || !sequence->is_sequence()) return out;
    for (const yaml::Node& item : sequence->items) {
        if (item.is_string()) out.push_back(item.text);
    }
    return out;
}

bool has_string_item(const yaml::Node* sequence, std::string_view text) {
    if (sequence == nullptr || !sequence->is_sequence()) return false;
    return std::any_of(sequence->items.begin(), sequence->items.end(),
                       [&](const yaml::Node& item) { return item.text == text && item.is_string(); });
}

// A name query split at its last '.'.
struct NameQuery {
    std::string_view whole;
    std::string_view simple;
    std::optional<std::string_view> qualifier;

    explicit NameQuery(std::string_view query) : whole(query), simple(query) {
        const size_t dot = query.rfind('.');
        if (dot == std::string_view::npos) return;
        simple = query.substr(dot + 1);
        qualifier = query.substr(0, dot);
    }

    // Whether the type `local` listed under namespace `ns` answers the query.
    bool matches(std::string_view ns, std::string_view local) const {
        const size_t dot = local.rfind('.');
        const std::string_view last = dot == std::string_view::npos ? local : local.substr(dot + 1);
        // A plain query such as "Order" accepts any type whose last dotted segment is "Order", in
        // any namespace. A dotted query such as "Shop.Order" also requires the namespace to be
        // exactly "Shop".
        if (last == simple && (!qualifier || ns == *qualifier)) return true;
        // A nested type by its dotted path, alone ("Outer.Inner") or after its namespace.
        if (!qualifier || last != simple) return false;
        if (local == whole) return true;
        if (ns.empty() || ns == "<global>") return false;  // the full name is the local name
        // For example query "Shop.Outer.Inner" matches local "Outer.Inner" under namespace "Shop":
        // the lengths add up (4 + 1 + 11 = 16), the query starts with the namespace and a '.', and
        // it ends with the local name.
        return whole.size() == ns.size() + 1 + local.size() && whole.starts_with(ns) && whole[ns.size()] == '.' &&
               whole.ends_with(local);
    }
};

// Fills the spans, counts, bases and method lines of a match from its metrics entry.
void fill_from_metrics(const yaml::Node& entry, const std::vector<std::string>& files, TypeMatch& match,
                       std::vector<MethodLine>& methods) {
    match.loc = count_value(entry, "loc");
    match.members = count_value(entry, "members");
    match.complexity = count_value(entry, "complexity");
    match.bases = string_items(entry.find("bases"));
    const std::vector<SpanTriple> spans = read_span_list(entry);
    for (const SpanTriple& s : spans) {
        match.at.push_back(fmt::format("{}:{}-{}", file_text(files, s.file), s.line_start, s.line_end));
    }
    // A method line without "f=" is placed in the file of the type's first span, or in file 0 when
    // the type has no spans.
    const std::uint32_t default_file = spans.empty() ? 0 : spans.front().file;
    const yaml::Node* lines = entry.find("methods");
    if (lines == nullptr || !lines->is_sequence()) return;
    for (const yaml::Node& item : lines->items) {
        if (!item.is_string()) continue;
        auto parsed = parse_method_line(item.text);
        if (!parsed) continue;
        // A file id from "f=" is resolved against the same project file list as the spans.
        std::string file = file_text(files, parsed->file.value_or(default_file));
        methods.push_back(MethodLine{std::move(*parsed), std::move(file)});
    }
}

bool same_path(std::string_view a, std::string_view b) {
    // Files are compared as path components rather than as raw text.
    return model::compare_path_components(stdfs::path(a), stdfs::path(b)) == 0;
}

const source_scan::SignatureMap& signatures_of(const stdfs::path& root, const std::string& file, SignatureCache& cache) {
    auto it = cache.find(stdfs::path(file));
    if (it != cache.end()) return it->second;
    std::string relative = file;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // The key is the file text as listed, but the scan reads the source under the root with every
    // '\' turned into '/'. The resulting map is looked up by a method's first line.
    return cache.emplace(stdfs::path(file), source_scan::collect_signatures(root / relative)).first->second;
}

void write_methods(const std::vector<MethodLine>& lines, const stdfs::path& root, bool with_sig, bool min,
                   SignatureCache& cache, TypeMatch& match) {
    if (lines.empty()) return;
    // When all methods share one file, that file is stated once in methods_file and each span
    // shrinks to "L{first}-{last}". Otherwise each span carries its own file.
    const bool one_file = std::all_of(lines.begin(), lines.end(),
                                      [&](const MethodLine& l) { return same_path(l.file, lines.front().file); });
    if (one_file) match.methods_file = lines.front().file;
    for (const MethodLine& l : lines) {
        const ParsedMethod& m = l.method;
        std::string span = one_file ? fmt::format("L{}-{}", m.line_start, m.line_end)
                                    : fmt::format("{}:{}-{}", l.file, m.line_start, m.line_end);
        std::string_view display = m.name;
        // With min set, no source file is scanned, and the output is "name  span" without loc and
        // cx, e.g. "Save  L10-20" rather than "Save  L10-20  loc=11  cx=3".
        if (with_sig && !min) {
            const source_scan::SignatureMap& sigs = signatures_of(root, l.file, cache);
            auto sig = sigs.find(m.line_start);
            // A method whose first line has no scanned signature keeps its bare name.
            if (sig != sigs.end()) display = sig->second;
        }
        match.methods.push_back(min ? fmt::format("{}  {}", display, span)
                                    : fmt::format("{}  {}  loc={}  cx={}", display, span, m.loc, m.cx));
    }
}

}  // namespace

Result<TypeQueryResult> lookup_by_names(ArtifactSet& artifacts, std::string_view query, bool with_sig, bool min,
                                        SignatureCache& signatures) {
    OMBRIX_TRY_BIND(const yaml::Node* metrics, artifacts.document("metrics.yaml"));
    OMBRIX_TRY_BIND(const yaml::Node* classes, artifacts.document("classes.yaml"));
    OMBRIX_TRY_BIND(const yaml::Node* references, artifacts.document("references.yaml"));
    // All three documents are loaded first, so a read or parse error in any of them,
    // references.yaml included, fails the query even when metrics.yaml is fine.
    if (metrics == nullptr && classes == nullptr) return no_artifacts_error(artifacts.dir());

    const NameQuery wanted(query);
    const std::string_view simple = wanted.simple;

    TypeQueryResult result;
    result.query = std::string(query);
    // Kept index for index with result.matches: add_match pushes to both together, and
    // write_methods pairs them later by position.
    std::vector<std::vector<MethodLine>> method_lines;  // beside result.matches

    const yaml::Node& candidates = metrics != nullptr ? *metrics : *classes;
    for (const yaml::Node* project : artifact_projects(candidates)) {
        const yaml::Node* namespaces = project->find("namespaces");
        if (namespaces == nullptr || !namespaces->is_mapping()) continue;
        // The file list is read at most once per project, and only when a match needs its spans or
        // method files.
        std::optional<std::vector<std::string>> files;  // read when the project has a match
        for (const yaml::Entry& ns : namespaces->entries) {
            if (!ns.value.is_mapping()) continue;
            const std::string_view ns_text = ns.key.is_string() ? std::string_view(ns.key.text) : std::string_view();
            for (const yaml::Entry& kind : ns.value.entries) {
                const std::string_view kind_text =
                    kind.key.is_string() ? std::string_view(kind.key.text) : std::string_view();
                auto add_match = [&](std::string_view local, const yaml::Node* entry) {
                    TypeMatch m;
                    m.fqn = full_type_name(ns_text, local);
                    m.kind = std::string(kind_text);
                    m.project = string_value(*project, "name");
                    m.project_path = string_value(*project, "path");
                    m.namespace_ = ns_text == "<global>" ? std::string() : std::string(ns_text);
                    std::vector<MethodLine> lines;
                    if (entry != nullptr) {
                        if (!files) files = read_source_file_list(*project);
                        fill_from_metrics(*entry, *files, m, lines);
                    }
                    result.matches.push_back(std::move(m));
                    method_lines.push_back(std::move(lines));
                };
                // A kind whose value is a sequence lists bare names and yields matches holding
                // only names and project data. A kind whose value is a mapping yields matches
                // filled from their type entries.
                if (kind.value.is_sequence()) {
                    for (const yaml::Node& item : kind.value.items) {
                        if (wanted.matches(ns_text, item.text) && item.is_string()) add_match(item.text, nullptr);
                    }
                } else if (kind.value.is_mapping()) {
                    for (const yaml::Entry& type : kind.value.entries) {
                        if (wanted.matches(ns_text, type.key.text) && type.key.is_string()) {
                            add_match(type.key.text, &type.value);
                        }
                    }
                }
            }
        }
    }

    if (references != nullptr) {
        for (const yaml::Node* project : artifact_projects(*references)) {
            const std::string name = string_value(*project, "name");
            if (const yaml::Node* resolved = project->find("resolved_cross_project"); resolved && resolved->is_mapping()) {
                for (const yaml::Entry& e : resolved->entries) {
                    // Only the simple name is compared, so every match declared in the keyed
                    // project gains this referencing project, whatever its namespace.
                    if (!e.key.is_string() || !has_string_item(&e.value, simple)) continue;
                    for (TypeMatch& m : result.matches) {
                        if (m.project == e.key.text) m.referenced_by.push_back(name);
                    }
                }
            }
            if (const yaml::Node* ambiguous = project->find("ambiguous"); ambiguous && ambiguous->is_mapping()) {
                const yaml::Node* declaring = ambiguous->find(simple);
                // A project counts as ambiguous for the name only when its "ambiguous" entry lists
                // at least one string.
                if (declaring != nullptr && !string_items(declaring).empty()) result.ambiguous_in.push_back(name);
            }
        }
    }

    const stdfs::path root = source_root(artifacts.dir());
    for (size_t i = 0; i < result.matches.size(); ++i) {
        // Runs after the references pass but uses the method lines gathered during the walk, index
        // for index.
        write_methods(method_lines[i], root, with_sig, min, signatures, result.matches[i]);
    }
    for (TypeMatch& m : result.matches) sort_unique(m.referenced_by);
    sort_unique(result.ambiguous_in);

    if (metrics != nullptr) {
        for (const yaml::Node* project : artifact_projects(*metrics)) {
            std::vector<std::string>* derived = nullptr;
            // Any type in any metrics project whose "bases" lists the simple name exactly counts.
            // Namespaces are not compared.
            for_each_metrics_type(*project, [&](std::string_view ns, const yaml::Entry& type) {
                if (!has_string_item(type.value.find("bases"), simple)) return;
                // The project's list is created only on its first subclass, so projects without
                // subclasses get no key. Projects with the same name share one list.
                if (derived == nullptr) derived = &result.subclasses[string_value(*project, "name")];
                derived->push_back(full_type_name(ns, type.key.text));
            });
        }
        for (auto& [project, names] : result.subclasses) sort_unique(names);
    }

    // Loaded even when there are no matches, so an endpoints read or parse error still fails the
    // query.
    OMBRIX_TRY_BIND(auto endpoints, artifacts.document("endpoints.yaml"));
    if (endpoints != nullptr && !result.matches.empty()) {
        const EndpointIndex index = read_endpoint_index(*endpoints);
        for (TypeMatch& m : result.matches) {
            // An endpoint is found only by the exact (project name, project path, full name)
            // triple of the match.
            auto it = index.find(EndpointKey{m.project, m.project_path, m.fqn});
            if (it == index.end()) continue;
            // An entry that no JSON tree can hold (a key that is a collection) is left out, like any
            // other value of the wrong shape.
            auto copy = yaml::to_json(*it->second);
            if (!copy) continue;
            // In min mode the "users" member is removed from an object entry; entries of other
            // shapes are copied whole.
            if (min && copy->is_object()) copy->erase("users");
            m.endpoint = std::move(*copy);
        }
    }
    return result;
}

}  // namespace ombrix::lookup
