// Runs the built program as a user would and compares every byte it leaves
// behind: standard output, standard error, the exit status and the files.
#include "cli_fixture.hpp"

#include <sys/resource.h>

#include "bmp_builder.hpp"
#include "skip_in_ci.hpp"

namespace {

using namespace cli_test;

const std::string bad_format_tail = ",\n  must be 1-bit uncompressed.\n";

TEST_F(cli, wrong_argument_counts_print_the_usage_line_and_open_nothing) {
    const std::string out = (dir / "out.s").string();
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"input.bmp"}, {TEST_DATA_DIR "/arrow_16x8.bmp", out, "extra"}}) {
        const run_result r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Syntax: input_file output_file\n");
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(cli, encoder_made_pictures_convert_to_their_known_listings) {
    for (const char* name : {"arrow_16x8", "strip_20x3", "wide_136x2"}) {
        const fs::path out = dir / (std::string(name) + ".s");
        const run_result r = run({std::string(TEST_DATA_DIR "/") + name + ".bmp", out.string()});
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_EQ(read_file(out), read_file(std::string(TEST_DATA_DIR "/") + name + ".s")) << name;
    }
}

// One refused input: how to make it, and the message that names it.
struct refusal {
    std::string name;
    std::function<std::string(const fs::path& dir)> make_input;  // returns the input path
    std::function<std::string(const std::string& input)> message;
};

std::string saved_as(const fs::path& dir, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = dir / "input.bmp";
    write_file(path, bytes);
    return path.string();
}

std::vector<refusal> refusals() {
    const auto opening = [](const std::string& in) { return "Error opening " + in + "\n"; };
    const auto size = [](const std::string& in) { return "Incorrect size of " + in + "\n"; };
    const auto format = [](const std::string& in) { return "Incorrect format of input file " + in + bad_format_tail; };
    return {
        {"missing", [](const fs::path& d) { return (d / "missing.bmp").string(); }, opening},
        {"odd_path", [](const fs::path& d) { return (d / "no such %s %n \xC3\xBC.bmp").string(); }, opening},
        {"directory", [](const fs::path& d) { return d.string(); }, opening},
        {"empty", [](const fs::path& d) { return saved_as(d, {}); }, size},
        {"dev_null", [](const fs::path&) { return std::string("/dev/null"); }, size},
        {"39_bytes", [](const fs::path& d) { return saved_as(d, std::vector<std::uint8_t>(39, 'B')); }, size},
        // 40 bytes pass the size check, so the header is examined.
        {"40_bytes_bad_signature", [](const fs::path& d) { return saved_as(d, std::vector<std::uint8_t>(40, 'X')); },
         format},
        {"truncated_rows",
         [](const fs::path& d) {
             std::vector<std::uint8_t> bytes = test_bmp::make({.width = 16, .height = 4});
             bytes.resize(bytes.size() - 4);
             return saved_as(d, bytes);
         },
         size},
        {"8_bits", [](const fs::path& d) { return saved_as(d, test_bmp::make({.bits_per_pixel = 8})); }, format},
        {"too_wide", [](const fs::path& d) { return saved_as(d, test_bmp::make({.width = 10001})); }, format},
        {"compressed", [](const fs::path& d) { return saved_as(d, test_bmp::make({.compression = 1})); }, format},
    };
}

void PrintTo(const refusal& c, std::ostream* out) {
    *out << c.name;
}

// Each refusal is a test of its own, so that the slow runs under valgrind
// run side by side.
class refused_input : public cli, public testing::WithParamInterface<refusal> {};

TEST_P(refused_input, prints_its_message_and_leaves_the_output_alone) {
    const refusal& c = GetParam();
    const std::string input = c.make_input(dir);
    const fs::path existing = dir / "existing.s";
    const fs::path absent = dir / "absent.s";
    write_file(existing, std::string("keep me\n"));

    // Under a wrapper (valgrind) one run of each kind finds all that it can
    // find; the plain run also checks that an absent output stays absent.
    const bool wrapped = std::getenv("BMP_BYTE_TABLE_TEST_WRAPPER") != nullptr;
    for (const fs::path& out : wrapped ? std::vector<fs::path>{existing} : std::vector<fs::path>{existing, absent}) {
        const run_result r = run({input, out.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, c.message(input));
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(read_file(existing), "keep me\n");
    EXPECT_FALSE(fs::exists(absent));
}

INSTANTIATE_TEST_SUITE_P(cli, refused_input, testing::ValuesIn(refusals()),
                         [](const testing::TestParamInfo<refusal>& param_info) { return param_info.param.name; });

TEST_F(cli, a_pipe_has_no_size) {
    // The pipe is the program's descriptor 3: run() gives it /dev/null as
    // its standard input, which has a size (0).
    const run_result r = run({"/dev/fd/3", (dir / "out.s").string()},
                             "cat " + shell_quoted(TEST_DATA_DIR "/arrow_16x8.bmp") + " | 3<&0 ");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Incorrect size of /dev/fd/3\n");
    EXPECT_FALSE(fs::exists(dir / "out.s"));
}

TEST_F(cli, a_file_larger_than_memory_is_a_memory_error) {
    // Only where the system refuses an allocation far beyond its memory;
    // with overcommit forced on, the program would go on to read it all.
    if (read_file("/proc/sys/vm/overcommit_memory").starts_with("1")) {
        GTEST_SKIP() << "this system grants any allocation";
    }
    const fs::path huge = dir / "huge.bmp";
    std::ofstream{huge};
    std::error_code error;
    // Sparse, so it takes no room: a little over 1 TiB, which is also more
    // than the sanitizers' allocator hands out.
    fs::resize_file(huge, (std::uintmax_t{1} << 40U) + 4096, error);
    if (error) {
        SKIP_OR_FAIL_IN_CI("this file system cannot hold a sparse 1 TiB file");
    }
    const run_result r = run({huge.string(), (dir / "out.s").string()}, "ASAN_OPTIONS=allocator_may_return_null=1 ");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Memory error\n");
    EXPECT_FALSE(fs::exists(dir / "out.s"));
}

TEST_F(cli, a_file_that_delivers_less_than_its_size_is_a_read_error) {
    // Kernel attribute files claim a whole page and hold a line.
    const std::string input = "/sys/kernel/mm/transparent_hugepage/enabled";
    if (!fs::exists(input) || read_file(input).size() >= fs::file_size(input)) {
        GTEST_SKIP() << "no file here whose size overstates its contents";
    }
    const run_result r = run({input, (dir / "out.s").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error reading " + input + "\n");
    EXPECT_FALSE(fs::exists(dir / "out.s"));
}

// A name that ends in a "/" names a folder: refused before any work, as a
// folder is, and a file of that name is left alone; so are a name longer
// than a folder takes, a path through a file, and a folder of a file system
// that keeps no file attributes and takes no new file (Linux's /proc).
TEST_F(cli, outputs_that_cannot_be_created_are_named) {
    write_file(dir / "existing.s", std::string("old listing\n"));
    std::vector<std::string> outputs{(dir / "no_such_dir" / "out.s").string(),
                                     dir.string(),
                                     dir.string() + "/",
                                     (dir / "new.s").string() + "/",
                                     (dir / "existing.s").string() + "/",
                                     (dir / std::string(256, 'a')).string(),
                                     (dir / "existing.s" / "out.s").string()};
    if (fs::is_directory("/proc/self")) {
        outputs.emplace_back("/proc/self/out.s");
    }
    for (const std::string& out : outputs) {
        const run_result r = run({TEST_DATA_DIR "/arrow_16x8.bmp", out});
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_EQ(r.out, "Error creating " + out + "\n");
        EXPECT_EQ(r.err, "") << out;
    }
    EXPECT_EQ(read_file(dir / "existing.s"), "old listing\n");
    EXPECT_FALSE(fs::exists(dir / "new.s"));
}

TEST_F(cli, a_full_disk_is_an_error_not_success) {
    const fs::path full = own_device(dir, "/dev/full");
    if (full.empty()) {
        SKIP_OR_FAIL_IN_CI("no device like /dev/full can be made here (needs root and /dev/full)");
    }
    // A small listing fails only when closed, a large one on a write.
    write_file(dir / "large.bmp", test_bmp::make({.width = 10000, .height = 200}));
    for (const std::string& input : {std::string(TEST_DATA_DIR "/arrow_16x8.bmp"), (dir / "large.bmp").string()}) {
        const run_result r = run({input, full.string()});
        EXPECT_EQ(r.status, 1) << input;
        EXPECT_EQ(r.out, "Error writing " + full.string() + "\n") << input;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(fs::is_character_file(full)) << input;
    }
}

// The close, and the rename after it, are the last places a listing can
// fail; either leaves the path as it was and no temporary behind.
TEST_F(cli, a_failed_close_or_rename_is_an_error_and_leaves_the_output_alone) {
#if defined(FAILING_CLOSE_SHIM) && defined(FAILING_RENAME_SHIM)
    const fs::path existing = dir / "existing.s";
    const fs::path absent = dir / "absent.s";
    write_file(existing, std::string("keep me\n"));
    for (const char* shim : {FAILING_CLOSE_SHIM, FAILING_RENAME_SHIM}) {
        for (const fs::path& out : {existing, absent}) {
            const run_result r =
                run({TEST_DATA_DIR "/arrow_16x8.bmp", out.string()}, "LD_PRELOAD=" + shell_quoted(shim) + " ");
            EXPECT_EQ(r.status, 1) << shim << ", " << out;
            EXPECT_EQ(r.out, "Error writing " + out.string() + "\n") << shim << ", " << out;
        }
        EXPECT_EQ(read_file(existing), "keep me\n") << shim;
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"existing.s", "stderr", "stdout"})) << shim;
    }
#else
    GTEST_SKIP() << "no preloading of a shim on this system";
#endif
}

// Names without a folder are the current folder's.
TEST_F(cli, names_without_a_folder_are_in_the_current_folder) {
    fs::copy_file(TEST_DATA_DIR "/arrow_16x8.bmp", dir / "in.bmp");
    const run_result r = run({"in.bmp", "out.s"}, "cd " + shell_quoted(dir.string()) + " && ");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(dir / "out.s"), read_file(TEST_DATA_DIR "/arrow_16x8.s"));
}

TEST_F(cli, one_free_file_descriptor_is_enough) {
    if (std::getenv("BMP_BYTE_TABLE_TEST_WRAPPER") != nullptr) {
        GTEST_SKIP() << "the wrapper needs descriptors of its own; the plain run covers this";
    }
    const fs::path out = dir / "out.s";
    // Standard input, output and error, and one more; then as many as the
    // folder and the temporary take, but not the output's own descriptor,
    // which its mode is read through: the mode is kept all the same.
    for (const rlim_t limit : {rlim_t{4}, rlim_t{5}, rlim_t{6}}) {
        write_file(out, std::string("old\n"));
        fs::permissions(out, fs::perms(0664));
        const int wait_status = wait_for(start({TEST_DATA_DIR "/arrow_16x8.bmp", out.string()}, [limit] {
            for (int descriptor = 3; descriptor < 1024; ++descriptor) {
                close(descriptor);
            }
            const rlimit few{limit, limit};
            setrlimit(RLIMIT_NOFILE, &few);
        }));
        EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) << limit << read_file(dir / "stdout");
        EXPECT_EQ(read_file(out), read_file(TEST_DATA_DIR "/arrow_16x8.s")) << limit;
        EXPECT_EQ(fs::status(out).permissions(), fs::perms(0664)) << limit;
    }
}

TEST_F(cli, an_existing_output_is_truncated_and_rewritten) {
    const fs::path out = dir / "out.s";
    write_file(out, std::string(100000, 'x'));
    const run_result r = run({TEST_DATA_DIR "/arrow_16x8.bmp", out.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(out), read_file(TEST_DATA_DIR "/arrow_16x8.s"));
}

TEST_F(cli, input_and_output_may_be_the_same_file) {
    const fs::path both = dir / "picture 100% \xC3\xBC.bmp";
    fs::copy_file(TEST_DATA_DIR "/wide_136x2.bmp", both);
    const run_result r = run({both.string(), both.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(both), read_file(TEST_DATA_DIR "/wide_136x2.s"));
}

}  // namespace
