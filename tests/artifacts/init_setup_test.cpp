/*
 * Tests the init steps that add ignore entries to a repository's .gitignore and seed the spec
 * templates under .ombrix/spec. The helpers gitignore_addition, gitignore_trimmed_lines and
 * gitignore_missing_entries are checked on text alone. add_gitignore_entries, seed_areas_yaml,
 * seed_rules_yaml and write_seed are run against temporary folders, with stderr captured to check
 * what each reports. The file-system cases use links, folders, unreadable text and files placed
 * ahead of a create. Each checks that a failed or skipped step leaves the existing bytes and any
 * link target as they were.
 */
#include "artifacts/init_setup.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/fs.hpp"
#include "support/temp_dir.hpp"
#include "support/yaml_events.hpp"

namespace ombrix::artifacts {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view bom = "\xEF\xBB\xBF";
// These are the two wanted entries in their wanted order, each ending in a line feed, exactly as
// appended to an empty file.
constexpr std::string_view both = "/.ombrix/gen/\n/.ombrix/cache/\n";

// Returns the file's text, or the error message in angle brackets. Comparisons therefore still
// run, and differ from real content, when the path is missing, a folder or not UTF-8; the tests
// use this to snapshot a path before a step.
std::string read(const stdfs::path& p) {
    auto r = fs::read_file(p, fs::max_text_file);
    return r.ok() ? *r : "<" + r.error().message() + ">";
}

// Runs f with stderr captured and returns what it printed. An ASSERT inside f returns only from
// the lambda, so the capture is still ended here.
std::string stderr_of(const std::function<void()>& f) {
    ::testing::internal::CaptureStderr();
    f();
    return ::testing::internal::GetCapturedStderr();
}

// Each case feeds existing .gitignore text to gitignore_addition and checks the exact bytes to
// append and the entry list.
TEST(InitGitignore, AppendsOnlyTheMissingEntriesAfterTheUsersText) {
    struct Case {
        const char* name;
        std::string text;
        std::string appended;  // empty: nothing is written
    };
    // Lines count after a leading bom is dropped and blanks and CR are trimmed, and only as whole
    // lines. The folder lines .ombrix, .ombrix/ and /.ombrix/ cover both entries, but /.ombrix
    // does not. An entry counts in any slash form, so ".ombrix/gen" covers "/.ombrix/gen/".
    // Non-empty text without a final line feed gets one first; a lone CR does not count as a line
    // end, and a bom alone counts as empty.
    const Case cases[] = {
        {"empty file", "", std::string(both)},
        {"CRLF lines, none matching", "bin/\r\nobj/\r\n", std::string(both)},
        {"no final line break", "bin/", "\n" + std::string(both)},
        {"final carriage return without line feed", "bin/\r", "\n" + std::string(both)},
        {"byte-order mark alone", std::string(bom), std::string(both)},
        {"byte-order mark before a folder line", std::string(bom) + ".ombrix\n", ""},
        {"folder line .ombrix", ".ombrix", ""},
        {"folder line .ombrix/", "bin/\n.ombrix/\n", ""},
        {"folder line /.ombrix/ with blanks around", "  /.ombrix/ \t\n", ""},
        {"folder line with CRLF", "bin/\r\n/.ombrix/\r\n", ""},
        {"/.ombrix without slash is no folder line", "/.ombrix\n", std::string(both)},
        {"a comment is no folder line", "# .ombrix\n", std::string(both)},
        {"a line inside a longer one does not count", "x/.ombrix/gen/\n", std::string(both)},
        {"generated folder present without slashes", ".ombrix/gen\n", "/.ombrix/cache/\n"},
        {"cache present, CRLF, no final line break", "/.ombrix/cache\r\nbin/", "\n/.ombrix/gen/\n"},
        {"both present in other slash forms", ".ombrix/gen/\n  /.ombrix/cache  \n", ""},
        {"both present, CRLF", "/.ombrix/gen/\r\n/.ombrix/cache/\r\n", ""},
        {"byte-order mark before a present entry", std::string(bom) + "/.ombrix/gen/\n", "/.ombrix/cache/\n"},
    };
    for (const auto& c : cases) {
        const GitignoreAddition add = gitignore_addition(c.text);
        EXPECT_EQ(add.bytes, c.appended) << c.name;
        std::string entries;
        for (std::string_view e : add.entries) entries += std::string(e) + "\n";
        // The entries joined one per line must equal the appended bytes less the separating line
        // feed, so the list and the bytes agree.
        EXPECT_EQ(entries, c.appended.starts_with('\n') ? c.appended.substr(1) : c.appended) << c.name;
    }
}

// The missing entries keep the wanted order. "/.ombrix/cache" without its final slash still covers
// "/.ombrix/cache/", which leaves only the generated folder.
TEST(InitGitignore, MissingEntriesKeepTheWantedOrder) {
    const std::vector<std::string_view> lines{"/.ombrix/cache"};
    EXPECT_EQ(gitignore_missing_entries(gitignore_wanted_entries, lines),
              std::vector<std::string_view>{"/.ombrix/gen/"});
    const std::vector<std::string_view> none;
    EXPECT_EQ(gitignore_missing_entries(gitignore_wanted_entries, none),
              (std::vector<std::string_view>{"/.ombrix/gen/", "/.ombrix/cache/"}));
    // Trimming drops the leading bom, the surrounding blanks and the CR, but keeps empty lines. "
    // a \r\n\r\nb\n" gives "a", "", "b", with no entry for the end after the last line feed.
    EXPECT_EQ(gitignore_trimmed_lines(std::string(bom) + " a \r\n\r\nb\n"), (std::vector<std::string_view>{"a", "", "b"}));
}

// The first run creates the file with both entries. The second appends only the missing entry, and
// the third finds both and prints nothing.
TEST(InitGitignore, CreatesAMissingFileAndAppendsToAnExistingOneOnce) {
    testing::TempDir dir("gitignore");
    const stdfs::path file = dir.path() / ".gitignore";
    std::string err = stderr_of([&] { ASSERT_TRUE(add_gitignore_entries(dir.path()).ok()); });
    EXPECT_EQ(read(file), both);
    EXPECT_EQ(err, "added /.ombrix/gen/, /.ombrix/cache/ to " + file.string() + "\n");

    // The user's bytes stay: byte-order mark, CRLF line ends, the last line without a line break.
    const std::string old = std::string(bom) + "bin/\r\n.ombrix/gen";
    dir.write(".gitignore", old);
    err = stderr_of([&] { ASSERT_TRUE(add_gitignore_entries(dir.path()).ok()); });
    // A "\n" comes first because old ends without a line break; the bom and the CRLF ends before
    // it stay as written.
    EXPECT_EQ(read(file), old + "\n/.ombrix/cache/\n");
    EXPECT_EQ(err, "added /.ombrix/cache/ to " + file.string() + "\n");

    err = stderr_of([&] { ASSERT_TRUE(add_gitignore_entries(dir.path()).ok()); });
    EXPECT_EQ(read(file), old + "\n/.ombrix/cache/\n");
    EXPECT_EQ(err, "");
}

// Each case places something at .gitignore that the step must not read or write through. The step
// must fail with the listed error chain, print nothing, and leave the path and any link target as
// before.
TEST(InitGitignore, AFileItCannotReadOrMustNotWriteIsLeftAsItIs) {
    testing::TempDir dir("gitignore");
    const stdfs::path file = dir.path() / ".gitignore";
    const stdfs::path target = dir.path() / "elsewhere";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::vector<std::string> chain;
    };
    // Both link cases fail on writing: a dangling link gives "File exists" and a link to a file
    // gives a symbolic-link error. In neither case does the write go through the link.
    const Case cases[] = {
        {"not UTF-8", [&] { dir.write(".gitignore", "bin/\n\xFF\xFE\n"); },
         {"reading " + file.string(), "stream did not contain valid UTF-8"}},
        {"a folder", [&] { stdfs::create_directory(file); }, {"reading " + file.string(), "Is a directory"}},
        {"a dangling link", [&] { stdfs::create_symlink(target, file); },
         {"writing " + file.string(), "File exists"}},
        {"a link to a file", [&] { dir.write("elsewhere", "obj/\n"); stdfs::create_symlink(target, file); },
         {"writing " + file.string(), "Too many levels of symbolic links"}},
    };
    for (const auto& c : cases) {
        // remove_all removes a link itself, not what it points to, so each case starts with
        // neither path present.
        stdfs::remove_all(file);
        stdfs::remove_all(target);
        c.make();
        // For a dangling link or a folder this holds the error text in angle brackets, which is
        // compared again afterwards.
        const std::string before = read(file);
        const std::string target_before = read(target);
        Status r;
        const std::string err = stderr_of([&] { r = add_gitignore_entries(dir.path()); });
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().chain(), c.chain) << c.name;
        EXPECT_EQ(err, "") << c.name;
        EXPECT_EQ(read(file), before) << c.name;
        // Nothing was written through a link, nor created where a dangling one points.
        EXPECT_EQ(read(target), target_before) << c.name;
    }
}

// Both spec templates must be LF-only text ending in a line feed, with a fixed line count and
// fixed first and last lines. A blank line must come before the last line, and the text must read,
// through yaml_shape, as an empty mapping or an empty list.
TEST(SpecSeeds, TemplatesKeepTheirLinesAndReadAsEmptySpecs) {
    struct Case {
        std::string_view text;
        size_t lines;
        std::string_view first, last, shape;
    };
    const Case cases[] = {
        {areas_yaml_template(), 19, "# areas.yaml — hand-authored area assignments.", "areas: {}", "{areas {}}"},
        {rules_yaml_template(), 21, "# rules.yaml — area-to-area dependency guardrails, checked by", "rules: []",
         "{rules []}"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.text.ends_with('\n'));
        // Because the text ends with a line feed, the number of line feeds is its line count.
        EXPECT_EQ(static_cast<size_t>(std::count(c.text.begin(), c.text.end(), '\n')), c.lines);
        EXPECT_EQ(c.text.find('\r'), std::string_view::npos);
        EXPECT_TRUE(c.text.starts_with(std::string(c.first) + "\n")) << c.text;
        EXPECT_TRUE(c.text.ends_with("\n\n" + std::string(c.last) + "\n")) << c.text;
        EXPECT_EQ(testing::yaml_shape(c.text), c.shape);
    }
}

TEST(SpecSeeds, WritesOnlyWhereNothingIsThere) {
    testing::TempDir dir("seeds");
    const stdfs::path spec = dir.path() / ".ombrix" / "spec";
    // Both seeds run inside one capture, so the expected text holds both "seeded" lines in call
    // order.
    std::string err = stderr_of([&] {
        ASSERT_TRUE(seed_areas_yaml(dir.path()).ok());
        ASSERT_TRUE(seed_rules_yaml(dir.path()).ok());
    });
    EXPECT_EQ(read(spec / "areas.yaml"), areas_yaml_template());
    EXPECT_EQ(read(spec / "rules.yaml"), rules_yaml_template());
    EXPECT_EQ(err, "seeded " + (spec / "areas.yaml").string() + "\nseeded " + (spec / "rules.yaml").string() + "\n");

    // A second run, then whatever the user put at the path: nothing is touched, nothing printed.
    const stdfs::path target = dir.path() / "nowhere.yaml";
    struct Case {
        const char* name;
        std::function<void(const stdfs::path&)> make;
    };
    // The cases change areas.yaml in turn, each on top of the last: the seeded file, edited
    // content, a folder in its place, then a dangling link.
    const Case cases[] = {
        {"the seeded file", [](const stdfs::path&) {}},
        {"an edited file", [&](const stdfs::path& p) { dir.write(p.lexically_relative(dir.path()), "areas:\n  A: [src/A]\n"); }},
        {"a folder", [](const stdfs::path& p) { stdfs::remove(p); stdfs::create_directory(p); }},
        {"a dangling link", [&](const stdfs::path& p) { stdfs::remove_all(p); stdfs::create_symlink(target, p); }},
    };
    for (const auto& c : cases) {
        const stdfs::path areas = spec / "areas.yaml";
        c.make(areas);
        // symlink_status does not follow links, so the recorded type is that of the path itself,
        // and a link must stay a link.
        const auto type = stdfs::symlink_status(areas).type();
        // A link's bytes are not compared; a dangling one cannot be read, so only its type is
        // checked.
        const std::string before = stdfs::is_symlink(areas) ? "" : read(areas);
        err = stderr_of([&] { ASSERT_TRUE(seed_areas_yaml(dir.path()).ok()) << c.name; });
        EXPECT_EQ(err, "") << c.name;
        EXPECT_EQ(stdfs::symlink_status(areas).type(), type) << c.name;
        if (!stdfs::is_symlink(areas)) {
            EXPECT_EQ(read(areas), before) << c.name;
        }
        // The link's target must still not exist, so seeding did not create a file through the
        // link.
        EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(target))) << c.name;
    }
    // Only the two spec entries are there: no temporary left behind.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(spec), stdfs::directory_iterator()), 2);

    // A missing one alone is seeded.
    stdfs::remove(spec / "rules.yaml");
    // areas.yaml is still a dangling link here. Only the removed rules.yaml is seeded, and only it
    // is reported.
    err = stderr_of([&] { ASSERT_TRUE(seed_rules_yaml(dir.path()).ok()); });
    EXPECT_EQ(err, "seeded " + (spec / "rules.yaml").string() + "\n");
}

// What another run leaves between our look and our exclusive create: the seed is then already
// there, and this run says nothing and writes nothing.
TEST(SpecSeeds, ASeedThatAppearsBeforeTheCreateCountsAsSeeded) {
    testing::TempDir dir("seeds-race");
    // The folder handle is taken first, and the entries are made inside it afterwards, so
    // write_seed meets them only at its create.
    auto spec = fs::open_folder_below(dir.path(), ".ombrix/spec");
    ASSERT_TRUE(spec.ok()) << spec.error().joined();
    const stdfs::path target = dir.path() / "nowhere.yaml";
    dir.write(".ombrix/spec/areas.yaml", "areas:\n  A: [src/A]\n");
    stdfs::create_symlink(target, dir.path() / ".ombrix/spec/rules.yaml");
    for (const char* name : {"areas.yaml", "rules.yaml"}) {
        Status r;
        // Both names get the areas template. The edited file and the link each yield ok with no
        // output, so an entry of either kind counts as seeded.
        const std::string err = stderr_of([&] { r = write_seed(*spec, name, areas_yaml_template()); });
        ASSERT_TRUE(r.ok()) << name << ": " << r.error().joined();
        EXPECT_EQ(err, "") << name;
    }
    EXPECT_EQ(read(dir.path() / ".ombrix/spec/areas.yaml"), "areas:\n  A: [src/A]\n");
    // The target is still absent, so the create did not follow the rules.yaml link.
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(target)));
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir.path() / ".ombrix/spec"), stdfs::directory_iterator()), 2);

    // Where nothing appeared, the same step seeds and says so.
    const std::string err = stderr_of([&] { ASSERT_TRUE(write_seed(*spec, "other.yaml", "x: 1\n").ok()); });
    EXPECT_EQ(err, "seeded " + (dir.path() / ".ombrix/spec/other.yaml").string() + "\n");
    EXPECT_EQ(read(dir.path() / ".ombrix/spec/other.yaml"), "x: 1\n");
}

// Each case breaks the path to .ombrix/spec, either with a file at .ombrix or with a link at
// either level to an outside folder. Seeding must fail with the given message, print nothing, and
// leave the outside folder empty.
TEST(SpecSeeds, ASpecFolderThatCannotBeCreatedOrIsALinkIsTheError) {
    struct Case {
        const char* name;
        const char* link;  // the folder made a link to an outside folder; null: .ombrix is a file
        std::string message;
    };
    testing::TempDir dir("seeds");
    const stdfs::path outside = dir.path() / "outside";
    const Case cases[] = {
        {"a file at .ombrix", nullptr, "creating " + (dir.path() / "repo/.ombrix/spec").string()},
        {"linked .ombrix", ".ombrix", "refusing to follow a symbolic link: " + (dir.path() / "repo/.ombrix").string()},
        {"linked .ombrix/spec", ".ombrix/spec",
         "refusing to follow a symbolic link: " + (dir.path() / "repo/.ombrix/spec").string()},
    };
    for (const auto& c : cases) {
        stdfs::remove_all(dir.path() / "repo");
        stdfs::remove_all(outside);
        stdfs::create_directories(outside);
        if (c.link == nullptr) {
            dir.write("repo/.ombrix", "a file where the folder should be");
        } else {
            // For ".ombrix/spec", the parent repo/.ombrix is made as a real folder first, so only
            // the last component is a link.
            stdfs::create_directories((dir.path() / "repo" / c.link).parent_path());
            stdfs::create_directory_symlink(outside, dir.path() / "repo" / c.link);
        }
        Status r;
        const std::string err = stderr_of([&] { r = seed_areas_yaml(dir.path() / "repo"); });
        ASSERT_FALSE(r.ok()) << c.name;
        // message() is only the outermost text; the underlying error in the file case is not
        // compared.
        EXPECT_EQ(r.error().message(), c.message) << c.name;
        EXPECT_EQ(err, "") << c.name;
        EXPECT_TRUE(stdfs::is_empty(outside)) << c.name;
    }
}

}  // namespace
}  // namespace ombrix::artifacts
