/*
 * Tests the assembly layer on top of the metadata reader. The plain helpers hex_token,
 * derived_public_key_token and the two formatters are checked on values. read_assembly is checked
 * on images from build_image that are first written into a TempDir, because the reader takes a
 * path rather than bytes. collect_assembly_files is checked on trees of stub files, links and
 * FIFOs, and read_assemblies on a mix of good and broken files. Failures are checked through the
 * error chain: a context line, then the cause when there is one.
 */
#include "dotnet_dll/assembly.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dotnet_dll/image_builder.hpp"
#include "support/temp_dir.hpp"

namespace ombrix::dotnet_dll {
namespace {

namespace stdfs = std::filesystem;
using testing::TempDir;
using test::build_image;
using test::kEcmaKey;
using test::kEcmaToken;
using test::ImageSpec;
using test::TestAssemblyRef;
using test::TestAssemblyRow;
using ::testing::ElementsAre;

std::string image(const std::string& name, std::vector<std::uint8_t> key = {},
                  std::vector<TestAssemblyRef> refs = {}) {
    ImageSpec spec;
    spec.assembly = TestAssemblyRow{name, {4, 0, 0, 0}, std::move(key), 1};
    spec.references = std::move(refs);
    return build_image(spec).bytes;
}

// lexically_relative works on the path text alone, so the expectations hold wherever the temporary
// folder lies and even for links that do not resolve.
std::vector<std::string> relative(const std::vector<stdfs::path>& paths, const stdfs::path& root) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.lexically_relative(root).string());
    return out;
}

// Each byte becomes exactly two lowercase digits, so a leading zero is kept: 0x00 gives "00" and
// 0x0f gives "0f", never "f".
TEST(HexToken, LowerCaseDigitsWithoutSeparator) {
    EXPECT_EQ(hex_token({}), "");
    const std::vector<std::uint8_t> bytes = {0x00, 0x0f, 0xa0, 0xff, 0x5c};
    EXPECT_EQ(hex_token(bytes), "000fa0ff5c");
}

// The token derived from the full ECMA key must equal the text form of kEcmaToken, so a derived
// token and a stored token of the same key compare equal.
TEST(DerivedPublicKeyToken, LastEightBytesOfTheSha1Reversed) {
    EXPECT_EQ(derived_public_key_token(kEcmaKey), "b77a5c561934e089");
}

// Parts are plain decimals joined by dots with no padding; 65535 is the top of each 16-bit part. A
// reference gets its token in parentheses only when the token is present.
TEST(FormatAssembly, VersionAndReferenceTexts) {
    EXPECT_EQ(format_assembly_version({0, 0, 0, 0}), "0.0.0.0");
    EXPECT_EQ(format_assembly_version({65535, 65535, 65535, 65535}), "65535.65535.65535.65535");
    EXPECT_EQ(format_assembly_version({13, 0, 0, 1}), "13.0.0.1");
    EXPECT_EQ(format_assembly_reference({"Foo", std::nullopt, {1, 2, 0, 0}}), "Foo 1.2.0.0");
    EXPECT_EQ(format_assembly_reference({"Foo", "b77a5c561934e089", {1, 2, 0, 0}}), "Foo 1.2.0.0 (b77a5c561934e089)");
}

// The token comes from three sources: a full key gives the derived token, an eight-byte key is
// printed as it stands ("01020304050607ab"), and no key gives nullopt.
TEST(ReadAssembly, IdentityTokens) {
    TempDir dir("dll-identity");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> key;
        std::optional<std::string> token;
    };
    const Case cases[] = {
        {"full key", kEcmaKey, "b77a5c561934e089"},
        {"eight-byte key", {1, 2, 3, 4, 5, 6, 7, 0xab}, "01020304050607ab"},
        {"no key", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same file, and dir.write returns its path.
        const stdfs::path file = dir.write("a.dll", image("Acme", c.key));
        auto info = read_assembly(file);
        ASSERT_TRUE(info.ok()) << info.error().joined();
        // The record keeps the path it was given.
        EXPECT_EQ(info->path, file);
        EXPECT_EQ(info->assembly_name, "Acme");
        EXPECT_EQ(info->version, (AssemblyVersion{4, 0, 0, 0}));
        EXPECT_EQ(info->public_key_token, c.token);
    }
}

// A reference's token is its blob in hex, unless the full-key flag is set (Keyed has flags 1 and
// gets nullopt, not a derived token). Its length is not checked ("Odd" keeps three bytes). Blob
// index 0 (Bare) and a nonzero index to an empty entry (Empty) both give nullopt.
TEST(ReadAssembly, ReferenceTokensOnlyFromNonEmptyTokenBlobs) {
    TempDir dir("dll-refs");
    const stdfs::path file = dir.write(
        "a.dll", image("Acme", {},
                       {{"mscorlib", {4, 0, 0, 0}, kEcmaToken, 0},
                        {"Keyed", {1, 0, 0, 0}, kEcmaKey, 1},
                        {"Odd", {1, 0, 0, 0}, {0xab, 0xcd, 0xef}, 0},
                        {"Bare", {2, 0, 0, 0}, {}, 0},
                        {"Empty", {3, 0, 0, 0}, {}, 0, true}}));
    auto info = read_assembly(file);
    ASSERT_TRUE(info.ok()) << info.error().joined();
    // ElementsAre also checks that references keep the table's row order.
    EXPECT_THAT(info->references,
                ElementsAre(AssemblyReference{"mscorlib", "b77a5c561934e089", {4, 0, 0, 0}},
                            AssemblyReference{"Keyed", std::nullopt, {1, 0, 0, 0}},
                            AssemblyReference{"Odd", "abcdef", {1, 0, 0, 0}},
                            AssemblyReference{"Bare", std::nullopt, {2, 0, 0, 0}},
                            AssemblyReference{"Empty", std::nullopt, {3, 0, 0, 0}}));
}

// With no Assembly row, name, version and token are all nullopt, but the AssemblyRef rows are
// still read; the file's extension plays no part.
TEST(ReadAssembly, ModuleWithoutManifestKeepsItsReferences) {
    TempDir dir("dll-module");
    ImageSpec spec;
    spec.references = {{"mscorlib", {4, 0, 0, 0}, kEcmaToken, 0}};
    const stdfs::path file = dir.write("m.netmodule", build_image(spec).bytes);
    auto info = read_assembly(file);
    ASSERT_TRUE(info.ok()) << info.error().joined();
    EXPECT_EQ(*info, (AssemblyInfo{file, std::nullopt, std::nullopt, std::nullopt,
                                   {{"mscorlib", "b77a5c561934e089", {4, 0, 0, 0}}}}));
}

// Invalid bytes become U+FFFD one for one: a lone 0xff, and 0xc3 that ends the string without its
// continuation byte. The valid two-byte ü in "Zürich" passes unchanged.
TEST(ReadAssembly, NamesThatAreNotUtf8AreRepaired) {
    TempDir dir("dll-utf8");
    const stdfs::path file =
        dir.write("a.dll", image("Bad\xff" "Name", {}, {{"Ref\xc3", {1, 0, 0, 0}, {}, 0}, {"Zürich", {1, 0, 0, 0}, {}, 0}}));
    auto info = read_assembly(file);
    ASSERT_TRUE(info.ok()) << info.error().joined();
    EXPECT_EQ(info->assembly_name, "Bad\uFFFDName");
    ASSERT_EQ(info->references.size(), 2u);
    EXPECT_EQ(info->references[0].name, "Ref\uFFFD");
    EXPECT_EQ(info->references[1].name, "Zürich");
}

TEST(ReadAssembly, ErrorTexts) {
    TempDir dir("dll-errors");
    const stdfs::path missing = dir.path() / "missing.dll";
    auto r = read_assembly(missing);
    ASSERT_FALSE(r.ok());
    // A file-system failure gives two entries: "reading <path>", then the system's error text.
    EXPECT_THAT(r.error().chain(), ElementsAre("reading " + missing.string(), "No such file or directory"));

    // A parsing failure is one message, with no cause below it.
    const stdfs::path text = dir.write("notes.txt", "hello");
    r = read_assembly(text);
    ASSERT_FALSE(r.ok());
    // A parsing failure gives a single entry: "parsing <path>: " followed by the reader's message.
    EXPECT_THAT(r.error().chain(), ElementsAre("parsing " + text.string() + ": not a PE image: no DOS header"));

    ImageSpec native;
    native.cli_header = false;
    const stdfs::path dll = dir.write("native.dll", build_image(native).bytes);
    r = read_assembly(dll);
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.error().chain(), ElementsAre("parsing " + dll.string() + ": not a .NET assembly: no CLI header"));

    // Passing a directory fails at the reading stage, with the system's "Is a directory".
    r = read_assembly(dir.path());
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.error().chain(), ElementsAre("reading " + dir.path().string(), "Is a directory"));

    // Larger than the cap: refused from its size alone (a sparse file costs no disk).
    const stdfs::path huge = dir.path() / "huge.dll";
    { std::ofstream(huge) << "MZ"; }
    // 256 << 20 is 268435456, so the file is one byte over and its size shows in the message as
    // 268435457.
    stdfs::resize_file(huge, (256u << 20) + 1);
    r = read_assembly(huge);
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.error().chain(), ElementsAre("reading " + huge.string(), "file too large (268435457 bytes)"));
}

// Only names ending in .dll or .exe, in any case, are taken. ".dll" and "bin/.EXE" have no stem
// and are left out, "App.dll.config" ends in .config, "x.dl" and the .pdb do not match, and the
// folder named empty.dll is not a regular file.
TEST(CollectAssemblyFiles, ExtensionsInAnyCaseAtAnyDepth) {
    TempDir dir("dll-collect");
    for (const char* rel : {"App.DLL", "bin/tool.Exe", "bin/deep/er/lib.dll", "readme.txt", "App.dll.config",
                            ".dll", "bin/.EXE", "noext", "x.dl", "bin/Company.Product.Feature.Accessibility.dll",
                            "bin/Company.Product.Feature.Accessibility.pdb"}) {
        dir.write(rel, "x");
    }
    stdfs::create_directories(dir.path() / "empty.dll");  // a folder, not a file
    EXPECT_THAT(relative(collect_assembly_files(dir.path()), dir.path()),
                ElementsAre("App.DLL", "bin/Company.Product.Feature.Accessibility.dll", "bin/deep/er/lib.dll",
                            "bin/tool.Exe"));
}

// Paths are compared one component at a time, not as whole strings. "a" sorts before "a-b.dll" and
// "a.b" because it is a prefix of both, and "b" before "b.dll", so a/b/c.dll precedes a/b.dll. A
// plain string compare would put '-' and '.' before '/'. "B.dll" sorts first because uppercase
// bytes are lower.
TEST(CollectAssemblyFiles, PathOrderComparesComponents) {
    TempDir dir("dll-order");
    for (const char* rel : {"a.b/c.dll", "a/c.dll", "a/b/c.dll", "a/b.dll", "B.dll", "a-b.dll"}) dir.write(rel, "x");
    EXPECT_THAT(relative(collect_assembly_files(dir.path()), dir.path()),
                ElementsAre("B.dll", "a/b/c.dll", "a/b.dll", "a/c.dll", "a-b.dll", "a.b/c.dll"));
}

TEST(CollectAssemblyFiles, LinksInsideTheWalkAreNeitherFollowedNorCollected) {
    TempDir dir("dll-links");
    dir.write("real/lib.dll", "x");
    dir.write("outside/far.dll", "x");
    stdfs::create_directories(dir.path() / "tree");
    stdfs::create_symlink(dir.path() / "real" / "lib.dll", dir.path() / "tree" / "link.dll");
    stdfs::create_directory_symlink(dir.path() / "outside", dir.path() / "tree" / "linked");
    dir.write("tree/own.dll", "x");
    // Neither the file link nor the folder link is taken, so far.dll beyond the folder link is
    // never reached.
    EXPECT_THAT(relative(collect_assembly_files(dir.path() / "tree"), dir.path()), ElementsAre("tree/own.dll"));

    // The root itself is followed, whether a folder or a file.
    stdfs::create_directory_symlink(dir.path() / "real", dir.path() / "root-link");
    // The returned path goes through the link, not through its resolved target.
    EXPECT_THAT(collect_assembly_files(dir.path() / "root-link"), ElementsAre(dir.path() / "root-link" / "lib.dll"));
    EXPECT_THAT(collect_assembly_files(dir.path() / "tree" / "link.dll"), ElementsAre(dir.path() / "tree" / "link.dll"));
}

// A regular file given as the root is returned whatever its extension. A missing root, a folder
// with no matches and a FIFO all give an empty list rather than an error.
TEST(CollectAssemblyFiles, AFileIsTakenWhateverItsNameAndAnythingElseGivesNothing) {
    TempDir dir("dll-roots");
    const stdfs::path notes = dir.write("notes.txt", "x");
    EXPECT_THAT(collect_assembly_files(notes), ElementsAre(notes));
    EXPECT_THAT(collect_assembly_files(dir.path() / "missing"), ElementsAre());
    EXPECT_THAT(collect_assembly_files(dir.path()), ElementsAre());  // no assembly in the folder
    const stdfs::path fifo = dir.path() / "pipe.dll";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THAT(collect_assembly_files(fifo), ElementsAre());
    // The FIFO named pipe.dll has a matching name but is not a regular file, so the walk skips it.
    EXPECT_THAT(collect_assembly_files(dir.path()), ElementsAre());  // a FIFO is no regular file
}

// read_assemblies drops every file that fails to read: the native image, the half image, and the
// empty c.dll. The rest come back in path order, so a/One.exe precedes b/Two.dll.
TEST(ReadAssemblies, BadFilesAreLeftOutAndTheRestKeepsPathOrder) {
    TempDir dir("dll-read-all");
    ImageSpec native;
    native.cli_header = false;
    const std::string good = image("Good");
    dir.write("b/Two.dll", image("Two"));
    dir.write("a/native.dll", build_image(native).bytes);
    dir.write("a/One.exe", image("One"));
    dir.write("a/cut.dll", good.substr(0, good.size() / 2));
    dir.write("c.dll", "");
    const auto infos = read_assemblies(dir.path());
    std::vector<std::string> names;
    for (const auto& info : infos) names.push_back(info.assembly_name.value_or("?") + " " + info.path.filename().string());
    EXPECT_THAT(names, ElementsAre("One One.exe", "Two Two.dll"));
    // A missing root yields an empty list rather than a failure.
    EXPECT_THAT(read_assemblies(dir.path() / "missing"), ElementsAre());
}

}  // namespace
}  // namespace ombrix::dotnet_dll
