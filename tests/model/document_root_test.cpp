/*
 * Checks how the document root follows from a path argument and how other paths are made relative
 * to it by whole components.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "model/path_compare.hpp"
#include "model/path_identity.hpp"

namespace ombrix::model {
namespace {

namespace stdfs = std::filesystem;

TEST(DocumentRoot, TheFolderOfPathNormalised) {
    // With the third field false the path itself, once "." and ".." fold away, is the root; with
    // it true, as for All.sln, its parent folder is.
    EXPECT_EQ(document_root({"/nonexistent-ombrix/repo/./src/..", 0, false}), "/nonexistent-ombrix/repo");
    EXPECT_EQ(document_root({"/nonexistent-ombrix/repo/All.sln", 0, true}), "/nonexistent-ombrix/repo");
    // A bare file name lies in the working folder.
    EXPECT_EQ(document_root({"All.sln", 0, true}), stdfs::current_path());
}

TEST(RootRelative, WholeComponentsOnly) {
    const stdfs::path root = "/r/repo";
    EXPECT_EQ(root_relative("/r/repo/src/A/A.csproj", root), "src/A/A.csproj");
    EXPECT_EQ(root_relative("/r/repo", root), "");
    // repo2 shares only a text prefix and Repo differs in case, so both paths stay absolute.
    EXPECT_EQ(root_relative("/r/repo2/A.csproj", root), "/r/repo2/A.csproj");
    EXPECT_EQ(root_relative("/r/Repo/A.csproj", root), "/r/Repo/A.csproj");
}

}  // namespace
}  // namespace ombrix::model
