// The comment headers of the YAML artifacts and AGENTS.md: their exact size and shape, and the
// lines of AGENTS.md for each run.

#include "artifacts/headers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace ombrix::artifacts {
namespace {

// Splits text at each line feed into lines without their terminators. A fragment after the last
// line feed is not returned and makes the test fail, so "a\nb" gives {"a"} plus a failure, while
// "" gives no lines and passes.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Each pass moves start just past the line feed it found. When find reports npos, start equals
    // text.size() only if the text ended with a line feed.
    for (size_t eol; (eol = text.find('\n', start)) != std::string_view::npos; start = eol + 1) {
        lines.emplace_back(text.substr(start, eol - start));
    }
    EXPECT_EQ(start, text.size()) << "the text must end with a line feed";
    return lines;
}

// Checks each of the seven artifact headers: its exact byte count, its line count, its first line
// word for word, and the comment form of every line.
TEST(ArtifactHeaders, SizeLinesAndFirstLine) {
    struct Case {
        ArtifactDocument document;
        size_t bytes;
        size_t lines;
        std::string first;
    };
    // The byte counts are lengths in bytes, so the multi-byte dash in each first line counts for
    // more than one. Because every header ends with a line feed, the line counts equal the number
    // of line feeds.
    const std::vector<Case> cases = {
        {ArtifactDocument::atlas, 882, 16, "# atlas.yaml — structural snapshot of this codebase."},
        {ArtifactDocument::classes, 410, 8, "# classes.yaml — types declared per project, grouped by namespace/kind."},
        {ArtifactDocument::metrics, 1244, 22, "# metrics.yaml — per-type and per-method structural metrics with source"},
        {ArtifactDocument::checks, 874, 13, "# checks.yaml — findings from `atlas --check`, bucketed by kind."},
        {ArtifactDocument::references, 655, 13, "# references.yaml — cross-project type references."},
        {ArtifactDocument::tips, 581, 11, "# tips.yaml — structural suggestions. Non-authoritative; consumed by humans"},
        {ArtifactDocument::endpoints, 877, 19, "# endpoints.yaml — types that expose or consume a remote interface,"},
    };
    for (const auto& c : cases) {
        const std::string_view header = artifact_header(c.document);
        EXPECT_EQ(header.size(), c.bytes) << c.first;
        const auto lines = lines_of(header);
        // This is an ASSERT because lines.front() below needs at least one line; with an empty
        // vector that call would be undefined.
        ASSERT_EQ(lines.size(), c.lines) << c.first;
        EXPECT_EQ(lines.front(), c.first);
        // rfind(prefix, 0) == 0 is a starts-with test. It ties the first line to artifact_stem, so
        // the stem and the file name written in the header must agree: stem "atlas" must give a
        // line starting "# atlas.yaml " and the separator bytes.
        EXPECT_EQ(lines.front().rfind("# " + std::string(artifact_stem(c.document)) + ".yaml \xE2\x80\x94 ", 0), 0u);
        for (const auto& line : lines) {
            // Every line must start with '#', contain no carriage return, and be either a bare "#"
            // or "# " followed by text, so a line such as "#x" fails the third check.
            EXPECT_EQ(line.rfind('#', 0), 0u) << line;
            EXPECT_EQ(line.find('\r'), std::string::npos);
            EXPECT_TRUE(line == "#" || line.rfind("# ", 0) == 0) << line;
        }
    }
}

// Lines that agents and the lookup rely on, word for word.
TEST(ArtifactHeaders, KeyLinesAsWritten) {
    // The indexes are zero-based, so atlas[15] is the last of atlas's 16 lines. These accesses are
    // unchecked and rely on each header having at least that many lines.
    const auto atlas = lines_of(artifact_header(ArtifactDocument::atlas));
    EXPECT_EQ(atlas[6], "#   projects             one entry per csproj; includes id, path, area,");
    EXPECT_EQ(atlas[7], "#                        target_frameworks, project_refs (ids), external");
    EXPECT_EQ(atlas[15], "# For AI queries prefer `ombrix lookup` over grepping this file.");

    const auto metrics = lines_of(artifact_header(ArtifactDocument::metrics));
    EXPECT_EQ(metrics[11], "#   spans:    f<file_id>:<line_start>-<line_end>           (one per partial)");
    EXPECT_EQ(metrics[12], "#   methods:  <name> L<line_start>-<line_end> loc=<N> cx=<N> [f=<id>] [A,B,..]");
    EXPECT_EQ(metrics[16], "#             (e.g. `[HttpGet, Route('{id}')]`).");
    EXPECT_EQ(metrics[20], "# `Attribute` suffix stripped and arguments rendered as `Name(args)` (C#");

    const auto checks = lines_of(artifact_header(ArtifactDocument::checks));
    EXPECT_EQ(checks[12], "#                              reason}]  project-ref violating `spec/rules.yaml`.");
    // Seven buckets only: the binding-redirect buckets have no line.
    EXPECT_EQ(std::string(artifact_header(ArtifactDocument::checks)).find("binding"), std::string::npos);

    const auto references = lines_of(artifact_header(ArtifactDocument::references));
    EXPECT_EQ(references[4], "#   resolved_cross_project  {declaring_project: [name, ...]}");
    EXPECT_EQ(references[7], "#   ambiguous               {name: [project, ...]}");
    EXPECT_EQ(references[9], "#   external                [name, ...]");
    // Run-on descriptions stand in the value column.
    for (size_t i : {5u, 6u, 8u, 10u}) EXPECT_EQ(references[i].find_first_not_of("# "), 28u) << references[i];

    const auto tips = lines_of(artifact_header(ArtifactDocument::tips));
    EXPECT_EQ(tips[4], "#   merge_candidates    [{project, into, reason, confidence, loc}]");
    EXPECT_EQ(tips[6], "#   cluster_candidates  [{projects, consumed_by, total_loc, confidence}]");
    EXPECT_EQ(tips[10], "# `confidence` is one of: high, medium, low.");
    // The column for tips is 24, the width of "#   merge_candidates    " (4 + 16 + 4).
    for (size_t i : {5u, 7u, 8u}) EXPECT_EQ(tips[i].find_first_not_of("# "), 24u) << tips[i];

    const auto endpoints = lines_of(artifact_header(ArtifactDocument::endpoints));
    EXPECT_EQ(endpoints[13], "#   users      { project: [type-local-name, ...], ... }  consumers that");
    // The column for endpoints is 15, the width of "#   users      " (4 + 5 + 6).
    EXPECT_EQ(endpoints[14].find_first_not_of("# "), 15u);
}

// With both optional flags on, the text has 12 preamble lines up to and including "Files:". Seven
// artifact entries and two build entries follow, 21 lines in all.
TEST(AgentsMd, BothOptionalLinesInYaml) {
    const std::string text = agents_md_text("yaml", true, true);
    EXPECT_EQ(text.size(), 1303u);
    const auto lines = lines_of(text);
    ASSERT_EQ(lines.size(), 12u + 7u + 2u);
    EXPECT_EQ(lines[0], "# AGENTS.md — `.ombrix/gen/`");
    EXPECT_EQ(lines[2], "Generated by `ombrix init` / `ombrix atlas --output-dir`: a structural");
    EXPECT_EQ(lines[6], "Prefer `ombrix lookup <TypeName>` (or `ombrix lookup --file <path>`) over");
    EXPECT_EQ(lines[11], "Files:");
    // The entries come in a fixed order after the preamble. The two build files say JSON whatever
    // format was asked for.
    const std::vector<std::string> files(lines.begin() + 12, lines.end());
    EXPECT_EQ(files, (std::vector<std::string>{
                         "- `atlas.yaml` — structural snapshot: areas, projects, refs, cycles, layers.",
                         "- `classes.yaml` — types declared per project, grouped by namespace/kind.",
                         "- `metrics.yaml` — per-type/per-method structural metrics with source spans.",
                         "- `checks.yaml` — findings from `atlas --check` (cycles, unresolved refs, version conflicts, ...).",
                         "- `references.yaml` — cross-project type references (resolved/ambiguous/external).",
                         "- `tips.yaml` — non-authoritative structural suggestions (merge/cluster candidates).",
                         "- `endpoints.yaml` — types exposing/consuming a remote interface (WCF/Web API/SignalR).",
                         "- `build-deps.json` — always JSON; project build-dependency edges for build tooling.",
                         "- `build-plan.json` — always JSON; suggested build order for build tooling.",
                     }));
}

// Asking for "json" renames every artifact entry, but the size stays 1303 bytes because ".yaml"
// and ".json" have the same length.
TEST(AgentsMd, JsonAndTheOptionalLines) {
    const std::string json = agents_md_text("json", true, true);
    EXPECT_EQ(json.size(), 1303u);
    // No ".yaml" may appear anywhere, which shows that the format reaches every entry.
    EXPECT_EQ(json.find(".yaml"), std::string::npos);
    EXPECT_NE(json.find("- `endpoints.json` — "), std::string::npos);
    EXPECT_NE(json.find("`.ombrix/gen/`"), std::string::npos);
    EXPECT_NE(json.find("- `build-plan.json` — always JSON;"), std::string::npos);

    // With both flags off, two entries go: 1117 bytes and five artifact lines. Metrics at index 14
    // is followed directly by tips, so checks and references are the ones dropped.
    const std::string bare = agents_md_text("json", false, false);
    EXPECT_EQ(bare.size(), 1117u);
    const auto lines = lines_of(bare);
    ASSERT_EQ(lines.size(), 12u + 5u + 2u);
    EXPECT_EQ(lines[14].rfind("- `metrics.json` — ", 0), 0u);
    EXPECT_EQ(lines[15].rfind("- `tips.json` — ", 0), 0u);

    // The second argument alone keeps checks at index 15 between metrics and tips, and the third
    // alone puts references at index 15. The second flag therefore governs the checks line and the
    // third the references line.
    const auto checks_only = lines_of(agents_md_text("yaml", true, false));
    EXPECT_EQ(checks_only[15].rfind("- `checks.yaml` — ", 0), 0u);
    EXPECT_EQ(checks_only[16].rfind("- `tips.yaml` — ", 0), 0u);
    const auto references_only = lines_of(agents_md_text("yaml", false, true));
    EXPECT_EQ(references_only[15].rfind("- `references.yaml` — ", 0), 0u);
}

}  // namespace
}  // namespace ombrix::artifacts
