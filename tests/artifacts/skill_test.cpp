/*
 * Tests the SKILL.md text returned by skill_md_text and how it is installed. The text is split
 * into CR LF lines and checked for fixed lines, blank lines, list lines, a block of commands, and
 * front matter that reads as YAML. install_skill_file must write that text below a base folder,
 * replacing an older file, and must fail when a path component is a file.
 */
#include "artifacts/skill.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/fs.hpp"
#include "support/temp_dir.hpp"
#include "support/yaml_events.hpp"

namespace ombrix::artifacts {
namespace {

namespace stdfs = std::filesystem;

// The lines of the skill text without their CR LF ends; fails the test on any other line end.
std::vector<std::string> crlf_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t end = text.find("\r\n");
        // A final fragment without CR LF fails the test and is dropped, so only complete lines are
        // returned.
        EXPECT_NE(end, std::string_view::npos) << "last line without CR LF";
        if (end == std::string_view::npos) break;
        const std::string_view line = text.substr(0, end);
        // A lone CR or LF inside a line also fails the test, but the line is still kept.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos) << "bare line end in: " << line;
        lines.emplace_back(line);
        // Skips the line together with the two bytes of its CR LF.
        text.remove_prefix(end + 2);
    }
    return lines;
}

TEST(SkillText, HasItsLinesWithCrlfEndsAndTheFixedLines) {
    const std::vector<std::string> lines = crlf_lines(skill_md_text());
    // The checks below use 1-based line numbers, hence lines[n - 1].
    ASSERT_EQ(lines.size(), 83u);
    const std::vector<std::pair<size_t, std::string_view>> fixed{
        {1, "---"},
        {2, "name: ombrix"},
        {4, "---"},
        {6, "# ombrix"},
        {10, "## When to reach for `ombrix lookup`"},
        {23, "## Common commands"},
        {25, "```bash"},
        {56, "```"},
        {58, "## How the artifacts fit together"},
        {60, "- `atlas.yaml` — projects, areas, edges, layers."},
        {61, "- `classes.yaml` — declared types per project."},
        {69, "## Lookup output shape"},
        {73, "- **Shared file**: a sibling key `methods_file: <path>` is set, and each method line is "
             "`Name  L<start>-<end>  loc=N  cx=N`."},
        {74, "- **Mixed files** (partial classes whose methods cross files): no `methods_file`, each line carries "
             "its own `path:start-end`."},
        {78, "## Troubleshooting"},
    };
    for (const auto& [n, text] : fixed) EXPECT_EQ(lines[n - 1], text) << "line " << n;
    // These line numbers must be blank; they separate the front matter, headings and lists.
    for (size_t n : {5, 7, 9, 11, 13, 20, 22, 24, 57, 59, 66, 68, 70, 72, 75, 77, 79})
        EXPECT_EQ(lines[n - 1], "") << "line " << n;
    for (size_t n = 14; n <= 19; ++n) EXPECT_TRUE(lines[n - 1].starts_with("- **")) << "line " << n;
    for (size_t n = 60; n <= 65; ++n) EXPECT_TRUE(lines[n - 1].starts_with("- `")) << "line " << n;
    for (size_t n = 80; n <= 83; ++n) EXPECT_TRUE(lines[n - 1].starts_with("- **")) << "line " << n;
    for (size_t n : {3, 8, 12, 21, 67, 71, 76}) EXPECT_FALSE(lines[n - 1].empty()) << "line " << n;

    // Every command of the block, each on its own line, each under a comment or a sibling command.
    const std::vector<std::string_view> commands{
        "ombrix init",
        "ombrix lookup Customer",
        "ombrix lookup OrderService InvoiceService --file Customer.cs",
        "ombrix lookup Foo --no-sig",
        "ombrix lookup Foo --min",
        "ombrix focus . MyProject --up 2 --down 1",
        "ombrix metrics .",
        "ombrix graph .",
        "ombrix check-bindings .",
    };
    const std::vector<std::string> block(lines.begin() + 25, lines.begin() + 55);
    for (std::string_view command : commands) {
        auto it = std::find(block.begin(), block.end(), command);
        ASSERT_NE(it, block.end()) << command;
        // The command may not be the first block line, because the line above it is checked.
        ASSERT_NE(it, block.begin()) << command;
        EXPECT_TRUE((it - 1)->starts_with("# ") || (it - 1)->starts_with("ombrix ")) << command;
    }
    EXPECT_NE(std::find(block.begin(), block.end(),
                        "# .ombrix/gen/{atlas,classes,metrics,references,endpoints,checks,tips}.yaml"),
              block.end());
    // Every line in the block must be blank, a comment or a command.
    for (const auto& line : block) EXPECT_TRUE(line.empty() || line.starts_with("# ") || line.starts_with("ombrix "))
        << line;
}

TEST(SkillText, FrontMatterIsYamlWithNameAndDescription) {
    const std::vector<std::string> lines = crlf_lines(skill_md_text());
    ASSERT_GE(lines.size(), 4u);
    const std::string front = lines[1] + "\n" + lines[2] + "\n";
    const std::string description = lines[2].substr(std::string_view("description: ").size());
    ASSERT_TRUE(lines[2].starts_with("description: "));
    // The shape must be exactly the two keys in order with the raw text as the value. The
    // description must therefore read as a plain scalar that YAML leaves unchanged.
    EXPECT_EQ(testing::yaml_shape(front), "{name ombrix description " + description + "}");
    EXPECT_NE(description.find("ombrix init"), std::string::npos);
}

TEST(SkillFile, IsWrittenUnderTheBaseAndReplacedOnReinstall) {
    testing::TempDir base("skill");
    const stdfs::path file = base.path() / ".claude" / "skills" / "ombrix" / "SKILL.md";
    EXPECT_EQ(skill_file_path(base.path()), file);
    base.write(".claude/skills/ombrix/SKILL.md", "an older skill");
    auto written = install_skill_file(base.path(), true);
    ASSERT_TRUE(written.ok()) << written.error().joined();
    EXPECT_EQ(*written, file);
    // The older file is replaced completely by the skill text.
    EXPECT_EQ(*fs::read_file(file, fs::max_text_file), skill_md_text());

    // A file at blocked/.claude makes the folder creation fail. The message names the deepest
    // folder being created.
    base.write("blocked/.claude", "a file where the folder should be");
    auto blocked = install_skill_file(base.path() / "blocked", true);
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().message(), "creating " + (base.path() / "blocked/.claude/skills/ombrix").string());
}

}  // namespace
}  // namespace ombrix::artifacts
