// `ombrix ts-dump` end to end: the built binary, its standard output, standard error and status.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "source_scan/temp_file.hpp"

namespace ombrix::source_scan {
namespace {

// Status holds the child's exit code, or -1 when it did not exit normally; out and err hold
// everything it wrote.
struct ProcessRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Forks and sends the child's standard output and error to two empty temporary files. The child
// changes to cwd and executes the built binary with args, ending with 127 if chdir or execv fails.
// The parent reads both files only after waitpid returns, so they hold the complete output.
ProcessRun run_ombrix(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
    // Both files must outlive the child and the reads below, which is why they belong to this
    // function.
    testing::TempFile out("out", ""), err("err", "");
    pid_t pid = ::fork();
    if (pid == 0) {
        int o = ::open(out.path().c_str(), O_WRONLY | O_TRUNC);
        int e = ::open(err.path().c_str(), O_WRONLY | O_TRUNC);
        ::dup2(o, STDOUT_FILENO);
        ::dup2(e, STDERR_FILENO);
        if (::chdir(cwd.c_str()) != 0) ::_exit(127);
        std::vector<char*> argv;
        // argv[0] is the binary path itself, followed by args and the closing null pointer.
        argv.push_back(const_cast<char*>(OMBRIX_BIN));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(OMBRIX_BIN, argv.data());
        ::_exit(127);
    }
    ProcessRun r;
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = slurp(out.path());
    r.err = slurp(err.path());
    return r;
}

TEST(TsDumpCli, PrintsTheDumpOfASmallClass) {
    testing::TempFile file("A.cs", "class A {}");
    // The run happens in the file's folder, so the relative name works; bytes=10 is the length of
    // "class A {}".
    ProcessRun r = run_ombrix({"ts-dump", "A.cs", "--sexp"}, file.dir());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "file: A.cs\n"
              "root: kind=compilation_unit  named_children=1  bytes=10  has_error=false\n"
              "\n"
              "usings (extracted):\n"
              "\n"
              "top-level named children:\n"
              "  [1..1] class_declaration            class A {}\n"
              "\n"
              "S-expression (with leaf text):\n"
              "(compilation_unit\n"
              "  (class_declaration\n"
              "    name:\n"
              "    (identifier \"A\")\n"
              "    body:\n"
              "    (declaration_list \"{}\")))\n");

    // Without --sexp the dump stops before the S-expression section, and the first line echoes the
    // path exactly as given, including "./".
    ProcessRun plain = run_ombrix({"ts-dump", "./A.cs"}, file.dir());
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.rfind("file: ./A.cs\n", 0), 0u) << plain.out;
    EXPECT_EQ(plain.out.find("S-expression"), std::string::npos);
}

TEST(TsDumpCli, MissingFileFailsWithTheBareReadingError) {
    // Only the folder is used, as a working directory that has no Missing.cs.
    testing::TempFile dir("unused", "");
    ProcessRun r = run_ombrix({"ts-dump", "Missing.cs"}, dir.dir());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // On standard error the reading message carries an "Error: " prefix; the exit status is 1 and
    // standard output stays empty.
    EXPECT_EQ(r.err, "Error: No such file or directory\n");
}

}  // namespace
}  // namespace ombrix::source_scan
