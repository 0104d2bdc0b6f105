// Writes a few crafted assembly images into the folder given as the only argument, as fuzzing seeds.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "dotnet_dll/image_builder.hpp"

// Each seed is a copy of `base` with one or two fields changed, so a difference in how the reader
// handles two seeds can be traced to those fields.
int main(int argc, char** argv) {
    using namespace ombrix::test;
    // Exactly one argument, the output folder, is accepted; anything else prints the usage line to
    // stderr and exits with status 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    // create_directories also succeeds when the folder already exists, so a rerun overwrites the
    // seeds in place.
    std::filesystem::create_directories(out);
    const std::vector<std::uint8_t> key = {0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<std::uint8_t> token = {0xb7, 0x7a, 0x5c, 0x56, 0x19, 0x34, 0xe0, 0x89};

    ImageSpec base;
    base.assembly = TestAssemblyRow{"Acme.Core", {1, 2, 3, 4}, key, 1};
    base.references = {{"mscorlib", {4, 0, 0, 0}, token, 0}, {"Keyed", {1, 0, 0, 0}, key, 1}, {"Bare", {2, 0, 0, 0}, {}, 0}};
    base.tables = {{0x00, {1, 10}}, {0x01, {2, 6}}, {0x02, {2, 14}}, {0x0C, {1, 6}}, {0x2A, {1, 8}}};

    auto write = [&](const char* name, const ImageSpec& spec) {
        // The stream is opened in binary mode and truncates any earlier file of that name before
        // the image bytes are written.
        std::ofstream(out / name, std::ios::binary) << build_image(spec).bytes;
    };
    write("pe32.dll", base);
    ImageSpec plus = base;
    plus.pe32_plus = true;
    write("pe32plus.dll", plus);
    ImageSpec enc = base;
    enc.tables_stream = "#-";
    enc.heap_sizes = 0x40;
    enc.tables[0x03] = {1, 2};
    write("uncompressed.dll", enc);
    ImageSpec wide = base;
    wide.heap_sizes = 0x07;
    wide.tables[0x00] = {1, 18};
    write("wide.dll", wide);
    ImageSpec module = base;
    // The module seed has no assembly row and keeps only the references.
    module.assembly.reset();
    write("module.netmodule", module);
    ImageSpec native = base;
    // The native seed is built with no CLI header.
    native.cli_header = false;
    write("native.dll", native);
    return 0;
}
