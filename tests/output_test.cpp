// The output is replaced whole or not at all: failures, signals and runs at
// the same time leave either the old file or the complete new listing, and
// outputs that must not be replaced are written in place as before.
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <array>
#include <csignal>
#include <cstring>
#include <optional>
#include <thread>

#include "bmp_builder.hpp"
#include "byte_table.hpp"
#include "cli_fixture.hpp"
#include "output_file.hpp"
#include "skip_in_ci.hpp"

namespace {

using namespace cli_test;

constexpr const char* arrow = TEST_DATA_DIR "/arrow_16x8.bmp";

// The program is built as these tests are.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool built_with_address_sanitizer = true;
#elif defined(__has_feature)
constexpr bool built_with_address_sanitizer = __has_feature(address_sanitizer);
#else
constexpr bool built_with_address_sanitizer = false;
#endif

class output : public cli {
protected:
    fs::path folder;  // holds the outputs and nothing else

    void SetUp() override {
        cli::SetUp();
        folder = dir / "outputs";
        fs::create_directories(folder);
    }

    // Copies the program and the arrow picture into the fixture's folder,
    // which another user may enter (the build and source folders may lie
    // where that user may not); returns the picture's path.
    std::string reachable_by_others() {
        fs::permissions(dir, fs::perms(0755));
        fs::copy_file(program, dir / "bmp_byte_table");
        program = (dir / "bmp_byte_table").string();
        const fs::path picture = dir / "arrow.bmp";
        fs::copy_file(arrow, picture);
        return picture.string();
    }

    // A picture of random rows, so that each one's listing is its own.
    fs::path random_picture(const std::string& name, std::int32_t width, std::int32_t height, unsigned seed) const {
        std::srand(seed);
        const fs::path path = dir / name;
        write_file(path, test_bmp::make({.width = width, .height = height}, [](std::size_t, std::size_t) {
                       return static_cast<std::uint8_t>(std::rand());
                   }));
        return path;
    }

    // The temporary file of the run `pid` that writes `out`.
    static fs::path temporary_of(const fs::path& out, pid_t pid) {
        // Built by appending: GCC 12 warns falsely on "." + string.
        std::string name = ".";
        name += out.filename().string();
        name += ".bmp_byte_table-";
        name += std::to_string(pid);
        name += ".tmp";
        return out.parent_path() / name;
    }

    struct signalled_run {
        int wait_status;
        // The run was stopped with its temporary there, and was sent the
        // signal then: the signal certainly found the temporary.
        bool found_the_temporary;
    };

    // Waits until the run `pid` that writes `out` has a temporary file of at
    // least `written` bytes, stops it, sends it the signal and lets it go
    // on. The run may also have ended before that. A run that stops itself
    // there (the signal_on_open shim's STOP_AT_WRITTEN) is only waited for.
    static signalled_run signal_once_written(pid_t pid, const fs::path& out, std::uintmax_t written, int signal_number,
                                             bool stops_itself = false) {
        const fs::path temporary = temporary_of(out, pid);
        int wait_status = 0;
        std::error_code error;
        for (bool stopped = stops_itself; !stopped;) {
            if (waitpid(pid, &wait_status, WNOHANG) == pid) {
                return {wait_status, false};
            }
            const std::uintmax_t size = fs::file_size(temporary, error);
            stopped = !error && size >= written && kill(pid, SIGSTOP) == 0;
            if (!stopped) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
        while (waitpid(pid, &wait_status, WUNTRACED) < 0 && errno == EINTR) {
        }
        if (!WIFSTOPPED(wait_status)) {
            return {wait_status, false};
        }
        const bool there = fs::exists(temporary);
        kill(pid, signal_number);
        kill(pid, SIGCONT);
        return {wait_for(pid), there};
    }

    // A file, a symbolic link to it and a second hard link to it, in folder:
    // outputs that a rename must not replace.
    struct linked_files {
        fs::path target;
        fs::path link;
        fs::path other_name;
    };
    linked_files make_linked_files(const std::string& content) const {
        const linked_files files{folder / "target.s", folder / "link.s", folder / "other_name.s"};
        write_file(files.target, content);
        fs::create_symlink("target.s", files.link);
        fs::create_hard_link(files.target, files.other_name);
        return files;
    }

    // Written in this process, so that no wrapper slows it down.
    std::string listing_of(const fs::path& picture) const {
        const load_result loaded = load_mono_bitmap(picture.c_str());
        EXPECT_FALSE(loaded.failure);
        const fs::path listing = dir / "reference.s";
        std::FILE* const file = std::fopen(listing.c_str(), "wb");
        EXPECT_EQ(write_byte_table(file, loaded.bitmap, allocate_listing_buffer()), std::nullopt);
        EXPECT_EQ(std::fclose(file), 0);
        std::string text = read_file(listing);
        fs::remove(listing);
        return text;
    }
};

// The file's number in its file system; 0 when there is no file.
ino_t inode_of(const fs::path& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

std::string describe(int wait_status) {
    if (WIFSIGNALED(wait_status)) {
        return "ended by signal " + std::to_string(WTERMSIG(wait_status));
    }
    return "exited with " + std::to_string(WEXITSTATUS(wait_status));
}

// A write that fails part way: a file size limit of 64 KiB, with SIGXFSZ
// ignored (the write then fails with EFBIG) or at its default (the process
// is ended by it).
TEST_F(output, a_write_that_fails_part_way_leaves_the_output_as_it_was) {
    const fs::path picture = random_picture("picture.bmp", 10000, 200, 1);
    for (const bool signal_ignored : {true, false}) {
        for (const bool onto_itself : {false, true}) {
            const fs::path out = folder / "out.s";
            const std::string before = onto_itself ? read_file(picture) : std::string("old listing\n");
            write_file(out, before);
            const std::vector<std::string> names_before = names_in(folder);

            const int wait_status = wait_for(start({onto_itself ? out.string() : picture.string(), out.string()}, [&] {
                const rlimit no_core{0, 0};
                const rlimit small{65536, 65536};
                setrlimit(RLIMIT_CORE, &no_core);
                setrlimit(RLIMIT_FSIZE, &small);
                std::signal(SIGXFSZ, signal_ignored ? SIG_IGN : SIG_DFL);
            }));
            const std::string what = std::string(signal_ignored ? "SIGXFSZ ignored" : "SIGXFSZ default") +
                                     (onto_itself ? ", onto itself" : "");
            if (signal_ignored) {
                EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 1) << what << describe(wait_status);
                EXPECT_EQ(read_file(dir / "stdout"), "Error writing " + out.string() + "\n") << what;
            } else {
                EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGXFSZ)
                    << what << ": " << describe(wait_status);
            }
            EXPECT_EQ(read_file(out), before) << what;
            EXPECT_EQ(names_in(folder), names_before) << what;
        }
    }
}

// Signals sent while the temporary file is being written: as soon as it
// appears, and once it holds some blocks. Each is sent while the run is
// stopped with its temporary there, so that it certainly finds one; a run
// that ended first is tried again.
TEST_F(output, a_signal_during_the_conversion_leaves_the_old_output_or_the_new_one) {
    const fs::path picture = random_picture("picture.bmp", 10000, 400, 2);
    const std::string listing = listing_of(picture);
    struct moment {
        int signal_number;
        std::uintmax_t written;  // bytes in the temporary file before the signal
    };
    // Every signal whose default action ends the process: those make counts
    // as ending a build step first.
    std::vector<moment> moments{
        {SIGTERM, 0},   {SIGINT, 1 << 20}, {SIGHUP, 2 << 20},  {SIGQUIT, 0},      {SIGXCPU, 1 << 20},
        {SIGXFSZ, 0},   {SIGUSR1, 0},      {SIGUSR2, 1 << 20}, {SIGALRM, 0},      {SIGPIPE, 0},
        {SIGVTALRM, 0}, {SIGPROF, 0},      {SIGIO, 0},         {SIGSYS, 0},       {SIGTRAP, 0},
        {SIGABRT, 0},   {SIGBUS, 0},       {SIGFPE, 0},        {SIGILL, 0},       {SIGSEGV, 0},
        {SIGPWR, 0},    {SIGSTKFLT, 0},    {SIGRTMIN, 0},      {SIGRTMIN + 5, 0}, {SIGRTMAX, 0}};
    if (std::getenv("BMP_BYTE_TABLE_TEST_WRAPPER") != nullptr) {
        // Every signal has the one handler: under valgrind a few, at each
        // moment of the write, check its memory. None that a fault raises:
        // valgrind takes those as its own, and now and then one sent by
        // another process never reaches the program (SIGTRAP, SIGBUS,
        // SIGFPE, SIGILL, SIGSEGV), fails an assertion of valgrind 3.19's
        // (SIGSYS) or the program's write (SIGSTKFLT). The plain run takes
        // every one.
        moments = {{SIGTERM, 0}, {SIGINT, 1 << 20}, {SIGHUP, 2 << 20}, {SIGXFSZ, 0}, {SIGRTMIN, 0}};
    }
    // The plain run stops itself with its temporary there (a shim), where
    // a poll of the temporary's size could miss the moment on a busy
    // machine; under the wrapper the run is slow enough to be caught so.
#if defined(SIGNAL_ON_OPEN_SHIM)
    static const bool stops_itself = std::getenv("BMP_BYTE_TABLE_TEST_WRAPPER") == nullptr;
#else
    static const bool stops_itself = false;
#endif
    for (const moment m : moments) {
        if (built_with_address_sanitizer &&
            (m.signal_number == SIGBUS || m.signal_number == SIGFPE || m.signal_number == SIGSEGV)) {
            continue;  // AddressSanitizer's own handler reports these, and the program leaves it theirs
        }
        const std::string what = std::string(strsignal(m.signal_number)) + " after " + std::to_string(m.written);
        const fs::path out = folder / "out.s";
        bool found = false;
        for (int attempt = 0; attempt < 20 && !found; ++attempt) {
            write_file(out, std::string("old listing\n"));
            const pid_t pid = start({picture.string(), out.string()}, [m] {
                const rlimit no_core{0, 0};  // SIGQUIT, SIGSEGV and others would dump one
                setrlimit(RLIMIT_CORE, &no_core);
                if (stops_itself) {
#if defined(SIGNAL_ON_OPEN_SHIM)
                    setenv("LD_PRELOAD", SIGNAL_ON_OPEN_SHIM, 1);
                    setenv("STOP_AT_WRITTEN", std::to_string(m.written).c_str(), 1);
#endif
                }
            });
            const signalled_run run = signal_once_written(pid, out, m.written, m.signal_number, stops_itself);
            found = run.found_the_temporary;
            const std::string after = read_file(out);
            if (WIFSIGNALED(run.wait_status)) {
                EXPECT_EQ(WTERMSIG(run.wait_status), m.signal_number) << what;
                EXPECT_TRUE(after == "old listing\n" || after == listing) << what << ": " << after.size() << " bytes";
            } else {
                // The conversion was over before the signal came.
                EXPECT_EQ(WEXITSTATUS(run.wait_status), 0) << what;
                EXPECT_TRUE(after == listing) << what << ": " << after.size() << " bytes";
            }
            EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.s"}) << what;
            fs::remove_all(folder);  // so that a file left behind fails this signal's check alone
            fs::create_directories(folder);
        }
        EXPECT_TRUE(found) << what << ": no run was caught with its temporary there";
    }
}

#if defined(SIGNAL_ON_OPEN_SHIM)
// An output's name of up to 255 bytes, the most a folder takes, is cut to
// at most its first 200 in the temporary's, never inside a UTF-8 character,
// so that the temporary's name fits too. Each run stops itself as it writes
// its first block (the shim), its temporary there to be seen.
TEST_F(output, the_longest_names_are_replaced_through_a_temporary_of_a_shorter_name) {
    const auto repeated = [](std::string_view text, int times) {
        std::string made;
        for (int i = 0; i < times; ++i) {
            made += text;
        }
        return made;
    };
    const std::string e_acute = "\xC3\xA9";   // two bytes
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    const std::vector<std::pair<std::string, std::string>> names = {
        {std::string(251, 'a') + ".s", std::string(200, 'a')},
        // The 200th byte begins a character, ends one, is inside one.
        {"a" + repeated(e_acute, 127), "a" + repeated(e_acute, 99)},
        {"aa" + repeated(e_acute, 126), "aa" + repeated(e_acute, 99)},
        {repeated(euro, 85), repeated(euro, 66)},
        // Not UTF-8 at all: nothing of it is kept.
        {std::string(255, '\x80'), ""}};
    for (const auto& [name, cut] : names) {
        const fs::path out = folder / name;
        write_file(out, std::string("old listing\n"));
        const pid_t pid = start({arrow, out.string()}, [] {
            setenv("LD_PRELOAD", SIGNAL_ON_OPEN_SHIM, 1);
            setenv("SIGNAL_ON_WRITE", std::to_string(SIGSTOP).c_str(), 1);
        });
        int wait_status = 0;
        while (waitpid(pid, &wait_status, WUNTRACED) < 0 && errno == EINTR) {
        }
        EXPECT_TRUE(WIFSTOPPED(wait_status)) << name.size() << ": " << describe(wait_status);
        std::vector<std::string> expected = {name, "." + cut + ".bmp_byte_table-" + std::to_string(pid) + ".tmp"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names_in(folder), expected) << name.size();
        kill(pid, SIGCONT);
        wait_status = wait_for(pid);
        EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0)
            << name.size() << ": " << describe(wait_status);
        EXPECT_EQ(read_file(out), read_file(TEST_DATA_DIR "/arrow_16x8.s")) << name.size();
        fs::remove(out);
    }
}
#endif

#if defined(SIGNAL_ON_OPEN_SHIM)
// A hangup ignored from the start (as under nohup) stays ignored, a signal
// blocked from the start stays blocked, and one that a library of the
// process handles before the program starts (a sanitizer) keeps its
// handler: none ends the run. Each comes as the first block is written
// (the shim sends it then), after the run has held and given back the
// signals once.
TEST_F(output, a_signal_ignored_or_blocked_from_the_start_does_not_end_the_run) {
    const fs::path picture = random_picture("picture.bmp", 10000, 1000, 3);
    const std::string listing = listing_of(picture);
    enum class from_the_start : std::uint8_t { ignored, blocked, handled };
    struct setting {
        int signal_number;
        from_the_start how;
    };
    for (const setting c : {setting{SIGHUP, from_the_start::ignored}, setting{SIGTERM, from_the_start::blocked},
                            setting{SIGTERM, from_the_start::handled}}) {
        const fs::path out = folder / "out.s";
        const pid_t pid = start({picture.string(), out.string()}, [c] {
            setenv("LD_PRELOAD", SIGNAL_ON_OPEN_SHIM, 1);
            setenv("SIGNAL_ON_WRITE", std::to_string(c.signal_number).c_str(), 1);
            if (c.how == from_the_start::handled) {
                setenv("SIGNAL_HANDLED_FIRST", std::to_string(c.signal_number).c_str(), 1);
            } else if (c.how == from_the_start::blocked) {
                sigset_t set;
                sigemptyset(&set);
                sigaddset(&set, c.signal_number);
                sigprocmask(SIG_BLOCK, &set, nullptr);
            } else {
                std::signal(c.signal_number, SIG_IGN);
            }
        });
        const int wait_status = wait_for(pid);
        const std::string what =
            std::string(strsignal(c.signal_number)) + ", " + std::to_string(static_cast<int>(c.how));
        EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) << what << ": " << describe(wait_status);
        EXPECT_EQ(read_file(out), listing) << what;
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.s"}) << what;
        EXPECT_EQ(read_file(dir / "stderr"), c.how == from_the_start::handled ? "handled\n" : "") << what;
    }
}
#endif

TEST_F(output, runs_at_the_same_time_leave_one_complete_listing) {
    std::vector<std::string> listings;
    std::vector<fs::path> pictures;
    for (unsigned i = 0; i < 3; ++i) {
        pictures.push_back(random_picture("picture" + std::to_string(i) + ".bmp", 10000, 200, 10 + i));
        listings.push_back(listing_of(pictures.back()));
    }
    const fs::path out = folder / "out.s";
    for (int trial = 0; trial < 2; ++trial) {
        std::vector<pid_t> runs;
        for (const fs::path& picture : pictures) {
            runs.push_back(start({picture.string(), out.string()}));
        }
        for (const pid_t pid : runs) {
            const int wait_status = wait_for(pid);
            EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) << describe(wait_status);
        }
        EXPECT_NE(std::find(listings.begin(), listings.end(), read_file(out)), listings.end()) << "trial " << trial;
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.s"});
    }
}

// Outputs that a rename must not replace are written through their path.
TEST_F(output, links_and_shared_files_are_written_in_place) {
    const std::string listing = read_file(TEST_DATA_DIR "/arrow_16x8.s");
    // Longer than the listing, so that an output not emptied first would
    // keep the old one's tail.
    const std::string old_listing = listing + "; and the tail of a longer one\n";
    const auto [target, link, other_name] = make_linked_files(old_listing);

    for (const fs::path& out : {link, other_name}) {
        const run_result r = run({arrow, out.string()});
        EXPECT_EQ(r.status, 0) << out;
        EXPECT_EQ(r.out, "") << out;
        EXPECT_TRUE(fs::is_symlink(link)) << out;
        EXPECT_EQ(fs::hard_link_count(target), 2U) << out;
        EXPECT_EQ(read_file(target), listing) << out;
        EXPECT_EQ(read_file(other_name), listing) << out;
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{"link.s", "other_name.s", "target.s"})) << out;
    }
    // A link to a file with no other name: only the link keeps it in place.
    const fs::path lone_target = folder / "lone_target.s";
    const fs::path lone_link = folder / "lone_link.s";
    write_file(lone_target, old_listing);
    fs::create_symlink("lone_target.s", lone_link);
    const ino_t lone_inode = inode_of(lone_target);
    EXPECT_EQ(run({arrow, lone_link.string()}).status, 0);
    EXPECT_TRUE(fs::is_symlink(lone_link));
    EXPECT_EQ(inode_of(lone_target), lone_inode);
    EXPECT_EQ(read_file(lone_target), listing);
}

TEST_F(output, devices_are_written_in_place) {
    const fs::path null = own_device(dir, "/dev/null");
    const fs::path full = own_device(dir, "/dev/full");
    if (null.empty() || full.empty()) {
        SKIP_OR_FAIL_IN_CI("no devices like /dev/null and /dev/full can be made here (needs root)");
    }
    for (const auto& [device, status] : {std::pair{null, 0}, std::pair{full, 1}}) {
        EXPECT_EQ(run({arrow, device.string()}).status, status) << device;
        EXPECT_TRUE(fs::is_character_file(device)) << device;
    }
}

TEST_F(output, an_existing_output_keeps_its_mode_and_a_new_one_gets_the_umasks) {
    const fs::path existing = folder / "existing.s";
    write_file(existing, std::string("old\n"));
    fs::permissions(existing, fs::perms(0640));
    // The set-ID bits too, which a change of owner clears.
    const fs::path set_id = folder / "set_id.s";
    write_file(set_id, std::string("old\n"));
    ASSERT_EQ(chmod(set_id.c_str(), 04750), 0);
    const fs::path fresh = folder / "fresh.s";
    const mode_t umask_now = umask(022);
    umask(umask_now);

    EXPECT_EQ(run({arrow, existing.string()}).status, 0);
    EXPECT_EQ(run({arrow, set_id.string()}).status, 0);
    EXPECT_EQ(run({arrow, fresh.string()}).status, 0);
    EXPECT_EQ(fs::status(existing).permissions(), fs::perms(0640));
    struct stat status {};
    EXPECT_EQ(stat(set_id.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777U, 04750U);
    EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0666 & ~umask_now));
    EXPECT_EQ(read_file(existing), read_file(TEST_DATA_DIR "/arrow_16x8.s"));
}

// A folder that refuses only this user a new file is written through the
// path; any other failure to make the temporary (every name it may take
// taken among them) is an output that cannot be created, and the path is
// left alone: an older listing, a picture
// converted onto itself, and an output not there yet.
TEST_F(output, no_room_for_the_temporary_is_an_error_and_leaves_the_output_alone) {
#if defined(FAILING_CREATE_SHIM)
    const fs::path picture = dir / "picture.bmp";
    fs::copy_file(arrow, picture);
    const std::string picture_bytes = read_file(picture);
    // Shell text that makes the run's creation of its temporary fail so.
    const auto creation_failing_with = [](int error) {
        return "LD_PRELOAD=" + shell_quoted(FAILING_CREATE_SHIM) + " FAILING_CREATE_ERRNO=" + std::to_string(error) +
               " ";
    };
    const fs::path older = folder / "older.s";
    const fs::path copy = folder / "copy.bmp";
    write_file(older, std::string("old listing\n"));
    fs::copy_file(picture, copy);
    struct failure {
        int error;
        const char* name;
    };
    // Every reason takes the same way through the program: each is tried
    // on one of the three kinds of output, and each kind on two or more.
    const std::array<std::pair<fs::path, fs::path>, 3> runs{std::pair{picture, older}, std::pair{copy, copy},
                                                            std::pair{picture, folder / "absent.s"}};
    std::size_t run_number = 0;
    for (const failure f :
         {failure{ENOSPC, "ENOSPC"}, failure{EDQUOT, "EDQUOT"}, failure{EMFILE, "EMFILE"}, failure{EROFS, "EROFS"},
          failure{EIO, "EIO"}, failure{ENAMETOOLONG, "ENAMETOOLONG"}, failure{EEXIST, "EEXIST: every name taken"}}) {
        const auto& [input, out] = runs[run_number++ % runs.size()];
        const run_result r = run({input.string(), out.string()}, creation_failing_with(f.error));
        EXPECT_EQ(r.status, 1) << f.name << ", " << out;
        EXPECT_EQ(r.out, "Error creating " + out.string() + "\n") << f.name << ", " << out;
        EXPECT_EQ(read_file(older), "old listing\n") << f.name;
        EXPECT_EQ(read_file(copy), picture_bytes) << f.name;
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{"copy.bmp", "older.s"})) << f.name;
    }
    // Refused by the folder: the path itself is written, as a plain open
    // writes it.
    const run_result r = run({picture.string(), older.string()}, creation_failing_with(EACCES));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(older), read_file(TEST_DATA_DIR "/arrow_16x8.s"));
#else
    GTEST_SKIP() << "no preloading of a shim on this system";
#endif
}

// The real case: a file system with no free inode and no free space.
TEST_F(output, a_full_file_system_leaves_the_output_alone) {
    const fs::path mounted = dir / "full";
    fs::create_directories(mounted);
    if (geteuid() != 0 || mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=1m,nr_inodes=16") != 0) {
        SKIP_OR_FAIL_IN_CI("needs root and the right to mount a tmpfs");
    }
    struct unmount_at_end {
        const fs::path& at;
        ~unmount_at_end() { (void)umount2(at.c_str(), MNT_DETACH); }
    } const unmount{mounted};
    const fs::path older = mounted / "older.s";
    const fs::path picture = mounted / "picture.bmp";
    write_file(older, std::string("old listing\n"));
    fs::copy_file(arrow, picture);
    const std::string picture_bytes = read_file(picture);
    {
        std::ofstream filler(mounted / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    for (unsigned i = 0;; ++i) {
        const int descriptor = open((mounted / ("inode" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT, 0644);
        if (descriptor < 0) {
            ASSERT_EQ(errno, ENOSPC);
            break;
        }
        close(descriptor);
    }
    const std::vector<std::string> names_before = names_in(mounted);
    for (const fs::path& out : {older, picture}) {
        const run_result r = run({picture.string(), out.string()});
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_EQ(r.out, "Error creating " + out.string() + "\n") << out;
    }
    EXPECT_EQ(read_file(older), "old listing\n");
    EXPECT_EQ(read_file(picture), picture_bytes);
    EXPECT_EQ(names_in(mounted), names_before);
}

// A file or a link already at the temporary's name, left there by a killed
// run or planted, is never opened, written or followed: the listing takes
// the next free name. In this process, which knows its own number.
TEST_F(output, a_file_at_the_temporary_name_is_left_alone) {
    const fs::path out = folder / "out.s";
    const std::string stem = "." + out.filename().string() + ".bmp_byte_table-" + std::to_string(getpid());
    const fs::path planted_file = folder / (stem + ".tmp");
    const fs::path planted_link = folder / (stem + "-1.tmp");
    const fs::path precious = dir / "precious";
    write_file(planted_file, std::string("planted\n"));
    write_file(precious, std::string("precious\n"));
    fs::create_symlink(precious, planted_link);
    write_file(out, std::string("old listing\n"));
    {
        output_file listing{out.c_str()};
        ASSERT_NE(listing.stream(), nullptr);
        EXPECT_TRUE(fs::exists(folder / (stem + "-2.tmp")));
        ASSERT_GE(std::fputs("new listing\n", listing.stream()), 0);
        EXPECT_TRUE(listing.commit());
    }
    EXPECT_EQ(read_file(out), "new listing\n");
    EXPECT_EQ(read_file(planted_file), "planted\n");
    EXPECT_TRUE(fs::is_symlink(planted_link));
    EXPECT_EQ(read_file(precious), "precious\n");
    EXPECT_EQ(names_in(folder),
              (std::vector<std::string>{planted_link.filename().string(), planted_file.filename().string(), "out.s"}));
}

// The user the permission cases run as, when this process may become one.
std::optional<passwd> unprivileged_user() {
    if (geteuid() != 0) {
        return std::nullopt;
    }
    const passwd* const nobody = getpwnam("nobody");
    return nobody == nullptr ? std::nullopt : std::optional<passwd>(*nobody);
}

void become(const passwd& user) {
    if (setgroups(0, nullptr) != 0 || setgid(user.pw_gid) != 0 || setuid(user.pw_uid) != 0) {
        _exit(125);
    }
}

// Replaced by its owner (not root, whose writes keep them), an output
// keeps its set-ID bits, which a write clears: its mode is given again once
// the last byte is written.
TEST_F(output, an_output_replaced_by_its_owner_keeps_its_set_id_bits) {
    const std::optional<passwd> user = unprivileged_user();
    if (!user) {
        SKIP_OR_FAIL_IN_CI("needs root, to run these as the user nobody");
    }
    const std::string picture = reachable_by_others();
    ASSERT_EQ(chown(folder.c_str(), user->pw_uid, user->pw_gid), 0);
    for (const mode_t mode : {mode_t{04755}, mode_t{02755}}) {
        const fs::path out = folder / "set_id.s";
        write_file(out, std::string("old listing\n"));
        ASSERT_EQ(chown(out.c_str(), user->pw_uid, user->pw_gid), 0);
        ASSERT_EQ(chmod(out.c_str(), mode), 0);
        const ino_t inode = inode_of(out);
        const int wait_status = wait_for(start({picture, out.string()}, [&user] { become(*user); }));
        EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0)
            << std::oct << mode << ": " << describe(wait_status);
        EXPECT_EQ(read_file(out), read_file(TEST_DATA_DIR "/arrow_16x8.s")) << std::oct << mode;
        EXPECT_NE(inode_of(out), inode) << std::oct << mode << ": not replaced";
        struct stat status {};
        EXPECT_EQ(stat(out.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777U, mode) << std::oct << mode;
        fs::remove(out);
    }
}

TEST_F(output, permissions_decide_between_refusing_replacing_and_writing_in_place) {
    const std::optional<passwd> user = unprivileged_user();
    if (!user) {
        SKIP_OR_FAIL_IN_CI("needs root, to run these as the user nobody");
    }
    const std::string listing = read_file(TEST_DATA_DIR "/arrow_16x8.s");
    // The outputs' folders are the user's to enter.
    const std::string picture = reachable_by_others();
    fs::permissions(folder, fs::perms(0755));
    const fs::path locked = folder / "locked";
    const fs::path sticky = folder / "sticky";
    fs::create_directories(locked);
    fs::create_directories(sticky);
    fs::permissions(locked, fs::perms(0755));   // root's, not the user's to write
    fs::permissions(sticky, fs::perms(01777));  // like /tmp
    write_file(locked / "open.s", std::string("old\n"));
    fs::permissions(locked / "open.s", fs::perms(0666));
    write_file(sticky / "someone_elses.s", std::string("old\n"));
    fs::permissions(sticky / "someone_elses.s", fs::perms(0666));
    write_file(sticky / "read_only.s", std::string("old\n"));
    fs::permissions(sticky / "read_only.s", fs::perms(0644));
    const fs::path own = sticky / "own.s";
    // The user's own folder, holding the user's own listing made read-only.
    const fs::path users = folder / "users";
    fs::create_directories(users);
    write_file(users / "read_only.s", std::string("old\n"));
    fs::permissions(users / "read_only.s", fs::perms(0444));
    ASSERT_EQ(chown(users.c_str(), user->pw_uid, user->pw_gid), 0);
    ASSERT_EQ(chown((users / "read_only.s").c_str(), user->pw_uid, user->pw_gid), 0);
    // A folder anyone may write: root's file there may be written by the
    // user, not given back to root; in a setgid one, the user's own file of
    // a group the user is not in would take the folder's group.
    const fs::path open_folder = folder / "open";
    const fs::path setgid_folder = folder / "setgid";
    fs::create_directories(open_folder);
    fs::create_directories(setgid_folder);
    fs::permissions(open_folder, fs::perms(0777));
    const gid_t folder_group = user->pw_gid + 1;
    const gid_t file_group = user->pw_gid + 2;
    ASSERT_EQ(chown(setgid_folder.c_str(), 0, folder_group), 0);
    ASSERT_EQ(chmod(setgid_folder.c_str(), 02777), 0);
    write_file(open_folder / "roots.s", std::string("old\n"));
    fs::permissions(open_folder / "roots.s", fs::perms(0666));
    // root's file in the user's group: the group can be given, not root.
    write_file(open_folder / "roots_in_users_group.s", std::string("old\n"));
    ASSERT_EQ(chown((open_folder / "roots_in_users_group.s").c_str(), 0, user->pw_gid), 0);
    fs::permissions(open_folder / "roots_in_users_group.s", fs::perms(0666));
    write_file(setgid_folder / "other_group.s", std::string("old\n"));
    ASSERT_EQ(chown((setgid_folder / "other_group.s").c_str(), user->pw_uid, file_group), 0);
    fs::permissions(setgid_folder / "other_group.s", fs::perms(0660));

    struct permission_case {
        fs::path out;
        int status;
        std::string message;
        bool in_place;  // the same file afterwards, not a replacement
        std::string content;
    };
    const std::vector<permission_case> cases = {
        {locked / "open.s", 0, "", true, listing},
        {sticky / "someone_elses.s", 0, "", true, listing},
        {sticky / "read_only.s", 1, "Error creating " + (sticky / "read_only.s").string() + "\n", true, "old\n"},
        {locked / "new.s", 1, "Error creating " + (locked / "new.s").string() + "\n", true, ""},
        {users / "read_only.s", 1, "Error creating " + (users / "read_only.s").string() + "\n", true, "old\n"},
        {open_folder / "roots.s", 0, "", true, listing},
        {open_folder / "roots_in_users_group.s", 0, "", true, listing},
        {setgid_folder / "other_group.s", 0, "", true, listing},
        {own, 0, "", false, listing},
    };
    for (const permission_case& c : cases) {
        const ino_t before = inode_of(c.out);
        struct stat owned_before {};
        const bool existed = stat(c.out.c_str(), &owned_before) == 0;
        const std::vector<std::string> locked_before = names_in(locked);
        const int wait_status = wait_for(start({picture, c.out.string()}, [&] { become(*user); }));
        EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == c.status)
            << c.out << ": " << describe(wait_status);
        EXPECT_EQ(read_file(dir / "stdout"), c.message) << c.out;
        EXPECT_EQ(read_file(c.out), c.content) << c.out;
        if (before != 0) {
            EXPECT_EQ(inode_of(c.out) == before, c.in_place) << c.out;
        }
        struct stat owned_after {};
        if (existed && stat(c.out.c_str(), &owned_after) == 0) {
            EXPECT_EQ(owned_after.st_uid, owned_before.st_uid) << c.out;
            EXPECT_EQ(owned_after.st_gid, owned_before.st_gid) << c.out;
            EXPECT_EQ(owned_after.st_mode, owned_before.st_mode) << c.out;
        }
        EXPECT_EQ(names_in(locked), locked_before) << c.out;
    }
    // Once it exists, the user's own file in the sticky folder is replaced.
    const ino_t first = inode_of(own);
    EXPECT_EQ(wait_for(start({picture, own.string()}, [&] { become(*user); })), 0);
    EXPECT_NE(inode_of(own), first);
    EXPECT_EQ(read_file(own), listing);
    const std::vector<std::string> expected_sticky = {"own.s", "read_only.s", "someone_elses.s"};
    EXPECT_EQ(names_in(sticky), expected_sticky);
    EXPECT_EQ(names_in(users), std::vector<std::string>{"read_only.s"});
}

// With fs.protected_symlinks, a link another user planted in a sticky
// world-writable folder is not followed, not even by root: the output is
// refused, and the file the link names is left alone.
TEST_F(output, a_planted_link_in_a_sticky_folder_is_refused_as_before) {
    const std::optional<passwd> user = unprivileged_user();
    if (!user || !read_file("/proc/sys/fs/protected_symlinks").starts_with("1")) {
        SKIP_OR_FAIL_IN_CI("needs root and fs.protected_symlinks = 1");
    }
    const fs::path sticky = folder / "sticky";
    fs::create_directories(sticky);
    fs::permissions(sticky, fs::perms(01777));
    const fs::path precious = folder / "precious";
    write_file(precious, std::string("precious\n"));
    const fs::path link = sticky / "out.s";
    fs::create_symlink(precious, link);
    ASSERT_EQ(lchown(link.c_str(), user->pw_uid, user->pw_gid), 0);

    const run_result r = run({arrow, link.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error creating " + link.string() + "\n");
    EXPECT_EQ(read_file(precious), "precious\n");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(names_in(sticky), std::vector<std::string>{"out.s"});
}

// The listing's buffer is obtained before the output is opened: an output
// written in place is not truncated by a run that then has no memory.
TEST_F(output, no_memory_for_the_listing_leaves_an_output_written_in_place_alone) {
#if defined(FAILING_ALIGNED_ALLOC_SHIM)
    if (std::getenv("BMP_BYTE_TABLE_TEST_WRAPPER") != nullptr || built_with_address_sanitizer) {
        GTEST_SKIP() << "valgrind and AddressSanitizer bring their own allocator, which the shim cannot fail";
    }
    const auto [target, link, other_name] = make_linked_files("old listing\n");
    const std::string shim =
        "LD_PRELOAD=" + shell_quoted(FAILING_ALIGNED_ALLOC_SHIM) + " FAILING_ALIGNED_ALLOC_FROM=262144 ";
    for (const fs::path& out : {link, other_name}) {
        const run_result r = run({arrow, out.string()}, shim);
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_EQ(r.out, "Memory error\n") << out;
        EXPECT_EQ(read_file(target), "old listing\n") << out;
    }
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"link.s", "other_name.s", "target.s"}));
#else
    GTEST_SKIP() << "no preloading of a shim on this system";
#endif
}

// Sets or clears one of the attributes chattr sets (FS_APPEND_FL: +a,
// FS_IMMUTABLE_FL: +i); false where the user or the file system may not.
bool set_attribute(const fs::path& path, int attribute, bool on) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool changed = descriptor >= 0 && ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    if (changed) {
        flags = on ? flags | attribute : flags & ~attribute;
        changed = ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (descriptor >= 0) {
        close(descriptor);
    }
    return changed;
}
bool set_append_only(const fs::path& path, bool append_only) {
    return set_attribute(path, FS_APPEND_FL, append_only);
}

// A folder that refuses every new file, root's too (chattr +i: EPERM),
// sends the listing through the path, which then succeeds or fails as a
// plain open would: an existing output is written in place, and a new one
// cannot be made.
TEST_F(output, an_immutable_folder_has_its_outputs_written_in_place) {
    const fs::path frozen = folder / "frozen";
    fs::create_directories(frozen);
    const fs::path older = frozen / "older.s";
    write_file(older, std::string("an older and longer listing\n"));
    if (!set_attribute(frozen, FS_IMMUTABLE_FL, true)) {
        SKIP_OR_FAIL_IN_CI("needs root and a file system with the immutable attribute");
    }
    struct clear_at_end {
        fs::path path;
        ~clear_at_end() { (void)set_attribute(path, FS_IMMUTABLE_FL, false); }
    } const clear{frozen};
    const ino_t inode = inode_of(older);
    const run_result r = run({arrow, older.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(older), read_file(TEST_DATA_DIR "/arrow_16x8.s"));
    EXPECT_EQ(inode_of(older), inode);
    const run_result fresh = run({arrow, (frozen / "new.s").string()});
    EXPECT_EQ(fresh.status, 1);
    EXPECT_EQ(fresh.out, "Error creating " + (frozen / "new.s").string() + "\n");
    EXPECT_EQ(names_in(frozen), std::vector<std::string>{"older.s"});
}

// A folder that only lets names be added takes no rename: its outputs, new
// or old, are written in place, and no temporary is left in it. An
// append-only output is refused at once, as a plain open refuses it.
TEST_F(output, append_only_folders_are_written_in_place_and_append_only_outputs_refused) {
    const std::string listing = read_file(TEST_DATA_DIR "/arrow_16x8.s");
    const fs::path log_folder = folder / "spool";
    fs::create_directories(log_folder);
    const fs::path older = log_folder / "older.s";
    write_file(older, std::string("old listing\n"));
    const fs::path locked = folder / "locked.s";
    write_file(locked, std::string("old listing\n"));
    if (!set_append_only(log_folder, true) || !set_append_only(locked, true)) {
        (void)set_append_only(log_folder, false);
        SKIP_OR_FAIL_IN_CI("needs root and a file system with the append-only attribute");
    }
    struct clear_at_end {
        std::vector<fs::path> paths;
        ~clear_at_end() {
            for (const fs::path& path : paths) {
                (void)set_append_only(path, false);
            }
        }
    } const clear{{log_folder, locked}};

    for (const fs::path& out : {older, log_folder / "new.s"}) {
        const run_result r = run({arrow, out.string()});
        EXPECT_EQ(r.status, 0) << out << ": " << r.out;
        EXPECT_EQ(read_file(out), listing) << out;
    }
    EXPECT_EQ(names_in(log_folder), (std::vector<std::string>{"new.s", "older.s"}));

    const run_result r = run({arrow, locked.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error creating " + locked.string() + "\n");
    EXPECT_EQ(read_file(locked), "old listing\n");
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"locked.s", "spool"}));
}

// A file mounted over the output, as a container has one mounted, cannot
// be renamed over: the listing is written through it, as a plain open would.
TEST_F(output, a_file_mounted_over_the_output_is_written_through) {
    const fs::path mounted = folder / "mounted.s";
    const fs::path source = dir / "source.s";
    write_file(mounted, std::string("under the mount\n"));
    write_file(source, std::string("old listing\n"));
    if (geteuid() != 0 || mount(source.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        SKIP_OR_FAIL_IN_CI("needs root and the right to mount");
    }
    struct unmount_at_end {
        fs::path at;
        ~unmount_at_end() { (void)umount2(at.c_str(), MNT_DETACH); }
    } const unmount{mounted};

    const run_result r = run({arrow, mounted.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(source), read_file(TEST_DATA_DIR "/arrow_16x8.s"));
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"mounted.s"});
}

// What a preloaded shim does to the run, as shell text put before the
// program.
std::string preloading(const std::vector<const char*>& shims, const std::string& settings = "") {
    std::string prefix = "LD_PRELOAD=";
    for (const char* const shim : shims) {
        prefix += shell_quoted(shim) + (shim == shims.back() ? " " : ":");
    }
    return prefix + settings + " ";
}

#if defined(FAILING_RENAME_SHIM)
// A rename refused for good where a write works (a file mounted over the
// output that the examination could not tell, a FUSE folder that denies
// renames) sends the whole listing through the path, more than one block
// of it, in place of the old bytes, longer or shorter, and leaves no
// temporary; so it does where nothing can be reserved, the part past the
// old end first written as zeros.
TEST_F(output, a_rename_refused_for_good_sends_the_whole_listing_through_the_path) {
    const fs::path picture = random_picture("picture.bmp", 4000, 100, 7);
    const std::string listing = listing_of(picture);
    ASSERT_GT(listing.size(), std::size_t{1} << 17U);
    const fs::path out = folder / "out.s";
    struct way {
        int error;
        const char* reserving;
        std::size_t old_size;
    };
    const std::string no_fallocate = "FAILING_RENAME_NO_FALLOCATE=1 ";
    const std::string no_fallocate_call = "FAILING_RENAME_NO_FALLOCATE=" + std::to_string(ENOSYS) + " ";
    for (const way w : {way{EBUSY, "", listing.size() + 1000}, way{EPERM, "", 10}, way{EXDEV, "", listing.size()},
                        way{EPERM, no_fallocate.c_str(), 10}, way{EPERM, no_fallocate.c_str(), listing.size() + 1000},
                        way{EPERM, no_fallocate_call.c_str(), 10}}) {
        const std::string what = std::to_string(w.error) + " " + w.reserving + std::to_string(w.old_size);
        write_file(out, std::string(w.old_size, 'x'));
        const run_result r =
            run({picture.string(), out.string()},
                preloading({FAILING_RENAME_SHIM}, w.reserving + ("FAILING_RENAME_ERRNO=" + std::to_string(w.error))));
        EXPECT_EQ(r.status, 0) << what << ": " << r.out;
        EXPECT_TRUE(read_file(out) == listing) << what;
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.s"}) << what;
    }
}
#endif

#if defined(FAILING_RENAME_SHIM) && defined(SIGNAL_ON_OPEN_SHIM)
// A signal as the listing is about to go through the path ends the run
// with the path as it was; one that comes once the path may change waits
// until the path holds all of it. Either way the temporary, the one whole
// copy, is removed only then: never while the path holds part of it.
TEST_F(output, a_signal_while_the_listing_goes_through_the_path_leaves_it_old_or_whole) {
    const fs::path picture = random_picture("picture.bmp", 4000, 100, 8);
    const std::string listing = listing_of(picture);
    const fs::path out = folder / "out.s";
    struct moment {
        const char* what;
        const char* settings;
        bool whole;  // else as it was
    };
    // The output's first open for writing is the check that it may be
    // written; the second is the one the listing goes through.
    for (const moment m : {moment{"as the path is opened", "SIGNAL_ON_OPEN_NAME=out.s SIGNAL_ON_OPEN_AT=2", false},
                           moment{"once room is reserved in it", "SIGNAL_ON_RESERVE=1", true}}) {
        write_file(out, std::string("old listing\n"));
        const run_result r = run({picture.string(), out.string()},
                                 preloading({FAILING_RENAME_SHIM, SIGNAL_ON_OPEN_SHIM},
                                            "FAILING_RENAME_ERRNO=" + std::to_string(EBUSY) + " " + m.settings));
        EXPECT_NE(r.status, 0) << m.what;
        EXPECT_TRUE(read_file(out) == (m.whole ? listing : "old listing\n"))
            << m.what << ": " << read_file(out).size() << " bytes";
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.s"}) << m.what;
    }
}
#endif

#if defined(FAILING_RENAME_SHIM) && defined(SIGNAL_ON_OPEN_SHIM) && defined(FAILING_FDOPEN_SHIM) && \
    defined(FAILING_COPY_SHIM) && defined(FAILING_CREATE_SHIM)
// A new output that goes through the path (the rename refused for good) is
// made by the run, which leaves no file it made, nor the temporary, when
// the copy cannot start (no room for it, no memory for the path's stream),
// fails on the way, or the path cannot be made (no inode left); a signal as the path is made comes once it holds
// the whole listing.
TEST_F(output, a_run_that_fails_leaves_no_output_it_made) {
    const fs::path picture = random_picture("picture.bmp", 4000, 100, 10);
    const std::string listing = listing_of(picture);
    const fs::path out = folder / "out.s";
    const std::string refused = "FAILING_RENAME_ERRNO=" + std::to_string(EPERM) + " ";
    struct way {
        const char* what;
        std::vector<const char*> shims;
        std::string settings;
        bool signalled;  // else it fails
    };
    for (const way& w :
         {way{"no room for the copy",
              {FAILING_RENAME_SHIM},
              "FAILING_RENAME_NO_FALLOCATE=" + std::to_string(ENOSPC),
              false},
          way{"no stream for the path", {FAILING_RENAME_SHIM, FAILING_FDOPEN_SHIM}, "FAILING_FDOPEN_FROM=2", false},
          way{"the path not to be made",
              {FAILING_RENAME_SHIM, FAILING_CREATE_SHIM},
              "FAILING_CREATE_ERRNO=" + std::to_string(ENOSPC) + " FAILING_CREATE_FROM=2",
              false},
          way{"the second block lost",
              {FAILING_RENAME_SHIM, FAILING_COPY_SHIM},
              "FAILING_COPY_NAME=out.s FAILING_COPY_WRITE=2",
              false},
          way{"a signal as the path is made",
              {FAILING_RENAME_SHIM, SIGNAL_ON_OPEN_SHIM},
              "SIGNAL_ON_OPEN_NAME=out.s SIGNAL_ON_OPEN_AT=1",
              true}}) {
        if (std::string_view(w.shims.back()) == FAILING_FDOPEN_SHIM &&
            (std::getenv("BMP_BYTE_TABLE_TEST_WRAPPER") != nullptr || built_with_address_sanitizer)) {
            continue;  // their own C library hooks, which the shim cannot fail
        }
        fs::remove(out);
        const run_result r = run({picture.string(), out.string()}, preloading(w.shims, refused + w.settings));
        if (w.signalled) {
            EXPECT_NE(r.status, 0) << w.what;
            EXPECT_TRUE(!fs::exists(out) || read_file(out) == listing)
                << w.what << ": " << read_file(out).size() << " bytes";
        } else {
            EXPECT_EQ(r.status, 1) << w.what;
            EXPECT_EQ(r.out, "Error writing " + out.string() + "\n") << w.what;
            EXPECT_EQ(names_in(folder), std::vector<std::string>{}) << w.what;
        }
        EXPECT_LE(names_in(folder).size(), std::size_t{1}) << w.what;
    }
}
#endif

#if defined(FAILING_RENAME_SHIM) && defined(LOCK_TAKEN_FIRST_SHIM)
// Another run that opens a new output in the moment after this run made it
// and takes its turn first writes it: this run then waits as for any
// output, and, failing (no room), leaves the other run's listing, which is
// not a file it made.
TEST_F(output, a_new_output_another_run_took_first_is_not_removed_as_made) {
    const fs::path out = folder / "out.s";
    const std::string other_listing = "the other run's listing\n";
    const run_result r =
        run({arrow, out.string()},
            preloading({FAILING_RENAME_SHIM, LOCK_TAKEN_FIRST_SHIM},
                       "FAILING_RENAME_ERRNO=" + std::to_string(EPERM) +
                           " FAILING_RENAME_NO_FALLOCATE=" + std::to_string(ENOSPC) +
                           " LOCK_TAKEN_FIRST_NAME=out.s LOCK_TAKEN_FIRST_TEXT=" + shell_quoted(other_listing)));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out, "Error writing " + out.string() + "\n");
    EXPECT_EQ(read_file(out), other_listing);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.s"});
}
#endif

#if defined(MOVING_FOLDER_SHIM)
// The output's folder renamed while the run is on, just before the
// listing takes the output's place: the listing lands in the folder under
// its new name, and no temporary is left in it.
TEST_F(output, a_folder_moved_during_the_run_gets_the_listing_in_its_new_place) {
    const fs::path before = folder / "F";
    const fs::path after = folder / "G";
    for (const bool existing : {false, true}) {
        fs::remove_all(after);
        fs::create_directories(before);
        if (existing) {
            write_file(before / "out.s", std::string("old listing\n"));
        }
        const run_result r =
            run({arrow, (before / "out.s").string()},
                preloading({MOVING_FOLDER_SHIM}, "MOVING_FOLDER_FROM=" + shell_quoted(before.string()) +
                                                     " MOVING_FOLDER_TO=" + shell_quoted(after.string())));
        EXPECT_EQ(r.status, 0) << existing << ": " << r.out;
        EXPECT_FALSE(fs::exists(before)) << existing;
        EXPECT_EQ(read_file(after / "out.s"), read_file(TEST_DATA_DIR "/arrow_16x8.s")) << existing;
        EXPECT_EQ(names_in(after), std::vector<std::string>{"out.s"}) << existing;
    }
}
#endif

#if defined(NO_STATX_SHIM)
// Where statx is missing or refused, an append-only folder is still known
// as one, from the flags chattr sets, and written in place; and any other
// is known to be none, its output replaced.
TEST_F(output, an_append_only_folder_is_known_without_statx) {
    const fs::path plain = folder / "plain.s";
    write_file(plain, std::string("old listing\n"));
    const ino_t plain_inode = inode_of(plain);
    EXPECT_EQ(run({arrow, plain.string()}, preloading({NO_STATX_SHIM})).status, 0);
    EXPECT_EQ(read_file(plain), read_file(TEST_DATA_DIR "/arrow_16x8.s"));
    EXPECT_NE(inode_of(plain), plain_inode);
    const fs::path log_folder = folder / "spool";
    fs::create_directories(log_folder);
    const fs::path older = log_folder / "older.s";
    write_file(older, std::string("old listing\n"));
    if (!set_append_only(log_folder, true)) {
        SKIP_OR_FAIL_IN_CI("needs root and a file system with the append-only attribute");
    }
    struct clear_at_end {
        fs::path path;
        ~clear_at_end() { (void)set_append_only(path, false); }
    } const clear{log_folder};
    for (const fs::path& out : {older, log_folder / "new.s"}) {
        const run_result r = run({arrow, out.string()}, preloading({NO_STATX_SHIM}));
        EXPECT_EQ(r.status, 0) << out << ": " << r.out;
        EXPECT_EQ(read_file(out), read_file(TEST_DATA_DIR "/arrow_16x8.s")) << out;
    }
    EXPECT_EQ(names_in(log_folder), (std::vector<std::string>{"new.s", "older.s"}));
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"plain.s", "spool"}));
}
#endif

#if defined(FAILING_CREATE_SHIM)
// The temporary for an existing output is made for its owner alone and
// only then given the output's mode: a private output's listing is never
// readable by others, not even for a moment. A new output's temporary gets
// what a plain create gives.
TEST_F(output, the_temporary_of_an_existing_output_is_private_until_it_has_its_mode) {
    const fs::path modes = dir / "modes";
    const fs::path existing = folder / "existing.s";
    write_file(existing, std::string("old\n"));
    fs::permissions(existing, fs::perms(0600));
    for (const auto& [out, mode] : {std::pair{existing, "600"}, std::pair{folder / "fresh.s", "666"}}) {
        fs::remove(modes);
        EXPECT_EQ(run({arrow, out.string()},
                      preloading({FAILING_CREATE_SHIM}, "CREATE_MODE_LOG=" + shell_quoted(modes.string())))
                      .status,
                  0);
        EXPECT_EQ(read_file(modes), std::string(mode) + "\n") << out;
    }
    EXPECT_EQ(fs::status(existing).permissions(), fs::perms(0600));
}
#endif

// Runs at once into an output written in place (through a symbolic link,
// or a second hard link) take turns: the file holds one whole listing,
// never rows of two.
TEST_F(output, runs_at_once_through_links_leave_one_whole_listing) {
    if (std::getenv("BMP_BYTE_TABLE_TEST_WRAPPER") != nullptr) {
        GTEST_SKIP() << "the wrapper's runs are too slow to overlap as plain ones do; the plain run covers this";
    }
    // Listings of several megabytes, so that one run's writes are still
    // going when the next opens the file.
    std::vector<std::string> listings;
    std::vector<fs::path> pictures;
    for (unsigned i = 0; i < 4; ++i) {
        pictures.push_back(random_picture("picture" + std::to_string(i) + ".bmp", 10000, 2000, 20 + i));
        listings.push_back(listing_of(pictures.back()));
    }
    const auto [target, link, other_name] = make_linked_files("old\n");
    for (int round = 0; round < 3; ++round) {
        std::vector<pid_t> runs;
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            runs.push_back(start({pictures[i].string(), (i % 2 == 0 ? link : other_name).string()}));
        }
        for (const pid_t pid : runs) {
            const int wait_status = wait_for(pid);
            EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) << describe(wait_status);
        }
        EXPECT_NE(std::find(listings.begin(), listings.end(), read_file(target)), listings.end()) << "round " << round;
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{"link.s", "other_name.s", "target.s"}));
    }
}

// True once the process `pid` waits for a lock that flock() takes: the
// kernel lists such a waiter in /proc/locks with "->".
bool waits_for_a_lock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    const std::string holder = " " + std::to_string(pid) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find("-> FLOCK") != std::string::npos && line.find(holder) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Waits until the run `pid` waits for a lock; false where it ends first
// (a zombie, not yet waited for) or does not wait within half a minute.
bool wait_until_it_waits_for_a_lock(pid_t pid) {
    for (int i = 0; i < 150000; ++i) {
        if (waits_for_a_lock(pid)) {
            return true;
        }
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string number;
        std::string name;
        char state = 0;
        stat >> number >> name >> state;
        if (!stat || state == 'Z') {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// Another program holds the output with flock() for as long as it lives.
struct held_lock {
    int descriptor;
    explicit held_lock(const fs::path& path) : descriptor(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        EXPECT_GE(descriptor, 0) << path;
        EXPECT_EQ(flock(descriptor, LOCK_EX), 0) << path;
    }
    held_lock(const held_lock&) = delete;
    held_lock& operator=(const held_lock&) = delete;
    void release() {
        if (descriptor >= 0) {
            close(descriptor);
            descriptor = -1;
        }
    }
    ~held_lock() { release(); }
};

// An output written in place (through a link) waits while another program
// holds flock() on it, and writes it once the lock goes: runs at once into
// it take turns this way. A signal that a library of the process handles
// (played by a shim), coming meanwhile, interrupts the wait (EINTR), which
// goes on.
TEST_F(output, an_output_written_in_place_waits_for_another_programs_lock) {
    if (!fs::exists("/proc/locks")) {
        SKIP_OR_FAIL_IN_CI("no /proc/locks here, to see the run wait for the lock");
    }
    std::vector<bool> interruptions{false};
#if defined(SIGNAL_ON_OPEN_SHIM)
    interruptions.push_back(true);
#endif
    for (const bool interrupted : interruptions) {
        const auto [target, link, other_name] = make_linked_files("old listing\n");
        held_lock lock{target};
        const pid_t pid = start({arrow, link.string()}, [interrupted] {
#if defined(SIGNAL_ON_OPEN_SHIM)
            if (interrupted) {
                setenv("LD_PRELOAD", SIGNAL_ON_OPEN_SHIM, 1);
                setenv("SIGNAL_HANDLED_FIRST", std::to_string(SIGUSR2).c_str(), 1);
            }
#endif
        });
        ASSERT_TRUE(wait_until_it_waits_for_a_lock(pid)) << interrupted << ": " << describe(wait_for(pid));
        if (interrupted) {
            kill(pid, SIGUSR2);
            for (int i = 0; i < 1000 && read_file(dir / "stderr").empty(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_EQ(read_file(dir / "stderr"), "handled\n");
            ASSERT_TRUE(wait_until_it_waits_for_a_lock(pid)) << "interrupted: " << describe(wait_for(pid));
        }
        EXPECT_EQ(read_file(target), "old listing\n") << interrupted;
        lock.release();
        const int wait_status = wait_for(pid);
        EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0)
            << interrupted << ": " << describe(wait_status);
        EXPECT_EQ(read_file(target), read_file(TEST_DATA_DIR "/arrow_16x8.s")) << interrupted;
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
}

#if defined(FAILING_RENAME_SHIM)
// Sets what a run start()ed preloads, in its child.
void preload_in_child(const char* shim, int rename_errno) {
    setenv("LD_PRELOAD", shim, 1);
    setenv("FAILING_RENAME_ERRNO", std::to_string(rename_errno).c_str(), 1);
}

// A run that is to write its listing through a path another program has
// locked waits for the lock with the signals free: one sent then ends it
// at once, leaving the output as it was and no temporary.
TEST_F(output, a_signal_while_the_run_waits_for_the_outputs_lock_ends_it_and_leaves_the_output) {
    if (!fs::exists("/proc/locks")) {
        SKIP_OR_FAIL_IN_CI("no /proc/locks here, to see the run wait for the lock");
    }
    const fs::path picture = random_picture("picture.bmp", 4000, 100, 9);
    const fs::path out = folder / "out.s";
    write_file(out, std::string("old listing\n"));
    held_lock lock{out};
    const pid_t pid = start({picture.string(), out.string()}, [] { preload_in_child(FAILING_RENAME_SHIM, EPERM); });
    ASSERT_TRUE(wait_until_it_waits_for_a_lock(pid)) << describe(wait_for(pid));
    kill(pid, SIGTERM);
    // Ended while the lock is still held, or not at all until it goes.
    int wait_status = 0;
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i) {
        ended = waitpid(pid, &wait_status, WNOHANG) == pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    lock.release();
    if (!ended) {
        wait_status = wait_for(pid);
    }
    EXPECT_TRUE(ended) << "the run went on until the lock was let go, then " << describe(wait_status);
    EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGTERM) << describe(wait_status);
    EXPECT_EQ(read_file(out), "old listing\n");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.s"});
}

// A run that waits for the lock of a path that goes meanwhile (another run
// made it, failed and removed it, as the program does) makes the path anew
// and writes it: the listing never goes into a file that has no name.
TEST_F(output, a_path_removed_while_the_run_waits_for_its_lock_is_made_anew) {
    if (!fs::exists("/proc/locks")) {
        SKIP_OR_FAIL_IN_CI("no /proc/locks here, to see the run wait for the lock");
    }
    const fs::path out = folder / "out.s";
    write_file(out, std::string());
    held_lock lock{out};
    const pid_t pid = start({arrow, out.string()}, [] { preload_in_child(FAILING_RENAME_SHIM, EPERM); });
    ASSERT_TRUE(wait_until_it_waits_for_a_lock(pid)) << describe(wait_for(pid));
    fs::remove(out);
    lock.release();
    const int wait_status = wait_for(pid);
    EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) << describe(wait_status);
    EXPECT_EQ(read_file(out), read_file(TEST_DATA_DIR "/arrow_16x8.s"));
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.s"});
}

#if defined(SIGNAL_ON_OPEN_SHIM)
// In a folder that denies renames (a FUSE one), a file removed while it is
// open stays: a signal during the write closes the temporary before it
// removes it. The signal comes as the first block is written (the shim
// sends it then), while the temporary is certainly open.
TEST_F(output, a_signal_during_the_write_in_a_folder_that_denies_renames_leaves_no_temporary) {
    const fs::path out = folder / "out.s";
    write_file(out, std::string("old listing\n"));
    const std::string shims = std::string(FAILING_RENAME_SHIM) + ":" + SIGNAL_ON_OPEN_SHIM;
    const pid_t pid = start({arrow, out.string()}, [&shims] {
        preload_in_child(shims.c_str(), EPERM);
        setenv("SIGNAL_ON_WRITE", std::to_string(SIGTERM).c_str(), 1);
    });
    const int wait_status = wait_for(pid);
    EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGTERM) << describe(wait_status);
    EXPECT_EQ(read_file(out), "old listing\n");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.s"});
}
#endif

// Where the listing goes through the path, a close of the path that fails
// is an error too, and keeps the temporary, the one whole copy.
TEST_F(output, a_failed_close_of_the_path_written_through_is_an_error_and_keeps_the_temporary) {
    const fs::path out = folder / "out.s";
    write_file(out, std::string("old listing\n"));
    const std::string shims = std::string(FAILING_RENAME_SHIM) + " " + FAILING_CLOSE_SHIM;
    const run_result r = run({arrow, out.string()}, "LD_PRELOAD=" + shell_quoted(shims) +
                                                        " FAILING_RENAME_ERRNO=" + std::to_string(EPERM) +
                                                        " FAILING_CLOSE_PATH=" + shell_quoted(out.string()) + " ");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error writing " + out.string() + "\n");
    EXPECT_EQ(read_file(out), read_file(TEST_DATA_DIR "/arrow_16x8.s"));
    const std::vector<std::string> names = names_in(folder);
    ASSERT_EQ(names.size(), 2U);
    EXPECT_EQ(read_file(folder / names[0]), read_file(TEST_DATA_DIR "/arrow_16x8.s")) << names[0];
}

// A path that cannot be replaced, and that another program turned into a
// device (the test's own) in the moment before the listing goes through
// it: the listing goes to the device, which stays one, and no temporary is
// left.
TEST_F(output, a_path_turned_into_a_device_before_the_copy_through_it_stays_one) {
    const fs::path devices = dir / "devices";
    fs::create_directories(devices);
    const fs::path device = own_device(devices, "/dev/null");
    if (device.empty()) {
        SKIP_OR_FAIL_IN_CI("no device like /dev/null can be made here (needs root)");
    }
    const fs::path out = folder / "out.s";
    write_file(out, std::string("old listing\n"));
    const run_result r =
        run({arrow, out.string()},
            preloading({FAILING_RENAME_SHIM}, "FAILING_RENAME_ERRNO=" + std::to_string(EPERM) +
                                                  " FAILING_RENAME_SWAP=" + shell_quoted(device.string())));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::is_character_file(out));
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.s"});
}

#if defined(FAILING_FSTAT_SHIM) && defined(FAILING_RENAME_SHIM)
// A file whose status cannot be read at one of the moments the run asks:
// the output's or the replacement's, before the replacement is given the
// output's access, sends the listing through the path (written in place,
// an older and longer listing cut to it); the output's, once its lock is
// taken, counts it as the path's file still; the room for the copy through
// a path that cannot be replaced, or the length of what is to be copied,
// fails that copy before it starts, leaving the path as it was.
TEST_F(output, a_status_that_cannot_be_read_writes_in_place_or_fails_untouched) {
    const fs::path out = folder / "out.s";
    const std::string listing = read_file(TEST_DATA_DIR "/arrow_16x8.s");
    struct moment {
        const char* what;
        const char* settings;  // after LD_PRELOAD
        bool renamed;          // else the rename is refused for good
        bool written;          // else the path is as it was
    };
    for (const moment m :
         {moment{"the output's, for its access", "FAILING_FSTAT_NAME=out.s", true, true},
          moment{"the replacement's, for its access", "FAILING_FSTAT_NAME=.tmp FAILING_FSTAT_AT=1", true, true},
          moment{"the output's, once locked", "FAILING_FSTAT_NAME=out.s FAILING_FSTAT_AT=2", false, true},
          moment{"the output's, for the copy's room", "FAILING_FSTAT_NAME=out.s FAILING_FSTAT_AT=3", false, false},
          moment{"the replacement's, for the copy's length", "FAILING_FSTAT_NAME=.tmp FAILING_FSTAT_AT=2", false,
                 false}}) {
        const std::string old_listing = "old listing\n" + listing + listing;
        write_file(out, old_listing);
        const ino_t inode = inode_of(out);
        const run_result r = run(
            {arrow, out.string()},
            preloading({FAILING_FSTAT_SHIM, FAILING_RENAME_SHIM},
                       std::string(m.settings) + (m.renamed ? "" : " FAILING_RENAME_ERRNO=" + std::to_string(EPERM))));
        if (m.written) {
            EXPECT_EQ(r.status, 0) << m.what << ": " << r.out;
            EXPECT_EQ(read_file(out), listing) << m.what;
        } else {
            EXPECT_EQ(r.status, 1) << m.what;
            EXPECT_EQ(r.out, "Error writing " + out.string() + "\n") << m.what;
            EXPECT_EQ(read_file(out), old_listing) << m.what;
        }
        EXPECT_EQ(inode_of(out), inode) << m.what;
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.s"}) << m.what;
    }
}
#endif

#if defined(FAILING_COPY_SHIM) && defined(FAILING_TRUNCATE_SHIM)
// Where the listing goes through the path, a copy that cannot start (the
// temporary not to be opened again, or the path) is an error, and leaves
// the path as it was; one that fails on the way (a block's write, a short
// read, the cut at its end) is an error too, and keeps the temporary, the
// one whole copy (never a copy gone on past the hole).
TEST_F(output, a_copy_through_the_path_that_cannot_start_or_loses_a_block_is_an_error) {
    const fs::path picture = random_picture("picture.bmp", 4000, 100, 11);
    const std::string listing = listing_of(picture);
    ASSERT_GT(listing.size(), 3U << 16U) << "the copy must take more than three blocks";
    const fs::path out = folder / "out.s";
    struct failure {
        const char* what;
        std::vector<const char*> shims;  // after failing_rename's
        const char* settings;
        bool kept;  // else the path is as it was
    };
    for (const failure& f :
         {failure{"no reopening", {FAILING_COPY_SHIM}, "FAILING_COPY_REOPEN=1", false},
          failure{"the path not opened again", {FAILING_COPY_SHIM}, "FAILING_COPY_OPEN=out.s", false},
          failure{"the second block lost", {FAILING_COPY_SHIM}, "FAILING_COPY_NAME=out.s FAILING_COPY_WRITE=2", true},
          failure{"a short read", {FAILING_COPY_SHIM}, "FAILING_COPY_READ=1", true},
          failure{"the cut at the end", {FAILING_TRUNCATE_SHIM}, "", true}}) {
        write_file(out, std::string("old listing\n"));
        std::vector<const char*> shims{FAILING_RENAME_SHIM};
        shims.insert(shims.end(), f.shims.begin(), f.shims.end());
        const run_result r = run({picture.string(), out.string()},
                                 preloading(shims, "FAILING_RENAME_ERRNO=" + std::to_string(EPERM) + " " + f.settings));
        EXPECT_EQ(r.status, 1) << f.what;
        EXPECT_EQ(r.out, "Error writing " + out.string() + "\n") << f.what;
        const std::vector<std::string> names = names_in(folder);
        if (f.kept) {
            ASSERT_EQ(names.size(), 2U) << f.what;
            EXPECT_EQ(read_file(folder / names[0]), listing) << f.what << ": " << names[0];
        } else {
            EXPECT_EQ(names, std::vector<std::string>{"out.s"}) << f.what;
            EXPECT_EQ(read_file(out), "old listing\n") << f.what;
        }
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
}
#endif

// Where the listing must go through the path, a copy that fails part way
// (here a file size limit set while the run waits for the path's lock)
// keeps the temporary: it is the one whole copy of the listing, and the
// path holds only part of it.
TEST_F(output, a_copy_through_the_path_that_fails_part_way_keeps_the_temporary) {
    if (!fs::exists("/proc/locks")) {
        SKIP_OR_FAIL_IN_CI("no /proc/locks here, to see the run wait for the lock");
    }
    const fs::path picture = random_picture("picture.bmp", 4000, 100, 10);
    const std::string listing = listing_of(picture);
    const fs::path out = folder / "out.s";
    write_file(out, std::string(listing.size() + 1000, 'x'));
    held_lock lock{out};
    const pid_t pid = start({picture.string(), out.string()}, [] {
        preload_in_child(FAILING_RENAME_SHIM, EPERM);
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    });
    ASSERT_TRUE(wait_until_it_waits_for_a_lock(pid)) << describe(wait_for(pid));
    const rlimit half{listing.size() / 2, listing.size() / 2};
    ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &half, nullptr), 0);
    lock.release();
    const int wait_status = wait_for(pid);
    EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 1) << describe(wait_status);
    EXPECT_EQ(read_file(dir / "stdout"), "Error writing " + out.string() + "\n");
    const fs::path temporary = temporary_of(out, pid);
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{temporary.filename().string(), "out.s"}));
    EXPECT_TRUE(read_file(temporary) == listing) << read_file(temporary).size() << " bytes";
}

// A folder that refuses renames, with room for the temporary but not for
// the listing through the path: the path is left as it was, the temporary
// removed, and the run says so.
TEST_F(output, no_room_to_send_the_listing_through_the_path_leaves_the_output_as_it_was) {
    const fs::path picture = random_picture("picture.bmp", 10000, 200, 11);
    const std::string listing = listing_of(picture);
    const std::string before(listing.size() / 2, 'x');
    // Pages for the old listing and the temporary, and half the room the
    // path needs beside them.
    constexpr std::size_t page = 4096;
    const auto pages = [](std::size_t bytes) { return (bytes + page - 1) / page; };
    const std::size_t room =
        page * (pages(before.size()) + pages(listing.size()) + (pages(listing.size() - before.size())) / 2);
    const fs::path mounted = dir / "small";
    fs::create_directories(mounted);
    const std::string options = "size=" + std::to_string(room);
    if (geteuid() != 0 || mount("tmpfs", mounted.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        SKIP_OR_FAIL_IN_CI("needs root and the right to mount a tmpfs");
    }
    struct unmount_at_end {
        const fs::path& at;
        ~unmount_at_end() { (void)umount2(at.c_str(), MNT_DETACH); }
    } const unmount{mounted};
    const fs::path out = mounted / "out.s";
    // Room reserved at once, or, where the file system reserves nothing,
    // the part past the old end written as zeros and cut off again.
    for (const std::string reserving : {"", "FAILING_RENAME_NO_FALLOCATE=1 "}) {
        write_file(out, before);
        const run_result r =
            run({picture.string(), out.string()},
                preloading({FAILING_RENAME_SHIM}, reserving + "FAILING_RENAME_ERRNO=" + std::to_string(EPERM)));
        EXPECT_EQ(r.status, 1) << reserving;
        EXPECT_EQ(r.out, "Error writing " + out.string() + "\n") << reserving;
        EXPECT_TRUE(read_file(out) == before) << reserving << read_file(out).size() << " bytes";
        EXPECT_EQ(names_in(mounted), std::vector<std::string>{"out.s"}) << reserving;
    }
}
#endif

#if defined(FAILING_FDOPEN_SHIM)
// An output is only changed once its stream is made: no memory for the
// stream leaves it as it was, written in place or replaced, and the
// temporary made for it goes.
TEST_F(output, no_memory_for_the_stream_leaves_the_output_alone) {
    if (std::getenv("BMP_BYTE_TABLE_TEST_WRAPPER") != nullptr || built_with_address_sanitizer) {
        GTEST_SKIP() << "valgrind and AddressSanitizer bring their own C library hooks, which the shim cannot fail";
    }
    const auto [target, link, other_name] = make_linked_files("old listing\n");
    const fs::path plain = folder / "plain.s";
    write_file(plain, std::string("old listing\n"));
    for (const fs::path& out : {link, other_name, plain}) {
        const run_result r = run({arrow, out.string()}, preloading({FAILING_FDOPEN_SHIM}));
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_EQ(r.out, "Error creating " + out.string() + "\n") << out;
        EXPECT_EQ(read_file(out), "old listing\n") << out;
    }
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"link.s", "other_name.s", "plain.s", "target.s"}));
}
#endif

#if defined(FAILING_TRUNCATE_SHIM)
// An output written in place that cannot be emptied first is not written:
// a shorter listing over its old bytes would leave their tail.
TEST_F(output, an_output_written_in_place_that_cannot_be_emptied_is_left_alone) {
    const std::string before = read_file(TEST_DATA_DIR "/arrow_16x8.s") + "an older listing's tail\n";
    const auto [target, link, other_name] = make_linked_files(before);
    const run_result r = run({arrow, link.string()}, preloading({FAILING_TRUNCATE_SHIM}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Error creating " + link.string() + "\n");
    EXPECT_EQ(read_file(target), before);
}
#endif

// An ACL as Linux keeps it in an extended attribute: a version, then each
// entry's tag, permissions and user or group, sorted by tag and number.
namespace acl {
constexpr std::uint16_t user_obj = 0x01, user = 0x02, group_obj = 0x04, mask = 0x10, other = 0x20;
constexpr std::uint32_t no_id = 0xFFFFFFFFU;
struct entry {
    std::uint16_t tag;
    std::uint16_t permissions;  // 4 read, 2 write, 1 run
    std::uint32_t id;
};
std::string encoded(const std::vector<entry>& entries) {
    std::string bytes;
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes += static_cast<char>((value >> (8 * i)) & 0xFFU);
        }
    };
    put(2, 4);
    for (const entry& e : entries) {
        put(e.tag, 2);
        put(e.permissions, 2);
        put(e.id, 4);
    }
    return bytes;
}
constexpr const char* access = "system.posix_acl_access";
constexpr const char* inherited = "system.posix_acl_default";

// The attribute's bytes, or nullopt where the file has none.
std::optional<std::string> of(const fs::path& path, const char* name) {
    std::array<char, 4096> value{};
    const ssize_t length = getxattr(path.c_str(), name, value.data(), value.size());
    return length < 0 ? std::nullopt
                      : std::optional<std::string>(std::string(value.data(), static_cast<std::size_t>(length)));
}
bool set(const fs::path& path, const char* name, const std::vector<entry>& entries) {
    const std::string bytes = encoded(entries);
    return setxattr(path.c_str(), name, bytes.data(), bytes.size(), 0) == 0;
}
}  // namespace acl

// The replacement of an output with an access ACL carries it, so that no
// one reaches the listing who could not reach the output (the mode's group
// bits are the ACL's mask, and a replacement without the ACL would give
// them to the owning group). One without an ACL gets none, even from a
// default ACL of its folder. Where the ACL cannot be carried, the listing
// goes through the path, which keeps it.
TEST_F(output, an_outputs_acl_is_kept_and_never_widened) {
    const std::string listing = read_file(TEST_DATA_DIR "/arrow_16x8.s");
    const fs::path probe = folder / "probe";
    write_file(probe, std::string("probe\n"));
    if (!acl::set(probe, acl::access,
                  {{acl::user_obj, 6, acl::no_id},
                   {acl::user, 4, 1},
                   {acl::group_obj, 0, acl::no_id},
                   {acl::mask, 4, acl::no_id},
                   {acl::other, 0, acl::no_id}})) {
        SKIP_OR_FAIL_IN_CI("the file system here takes no ACLs: " << std::strerror(errno));
    }
    fs::remove(probe);
    const fs::path shared = folder / "shared";
    fs::create_directories(shared);
    ASSERT_TRUE(acl::set(shared, acl::inherited,
                         {{acl::user_obj, 7, acl::no_id},
                          {acl::user, 7, 1},
                          {acl::group_obj, 5, acl::no_id},
                          {acl::mask, 7, acl::no_id},
                          {acl::other, 0, acl::no_id}}));
    struct example {
        const char* what;
        fs::path out;
        std::vector<acl::entry> entries;  // none: the output has no ACL
        mode_t mode;                      // set before the ACL, when it has none
        bool carried;                     // else refused: written in place
    };
    const std::vector<example> examples{
        {"a reader named, the group none",
         folder / "private.s",
         {{acl::user_obj, 6, acl::no_id},
          {acl::user, 4, 1},
          {acl::group_obj, 0, acl::no_id},
          {acl::mask, 4, acl::no_id},
          {acl::other, 0, acl::no_id}},
         0600,
         true},
        {"the group reads, the mask lets a named user write",
         folder / "masked.s",
         {{acl::user_obj, 6, acl::no_id},
          {acl::user, 6, 1},
          {acl::group_obj, 4, acl::no_id},
          {acl::mask, 6, acl::no_id},
          {acl::other, 0, acl::no_id}},
         0640,
         true},
        {"no ACL, in a folder with a default ACL", shared / "plain.s", {}, 0640, true},
    };
    const auto check = [&](const example& e, const std::string& prefix) {
        write_file(e.out, std::string("old listing\n"));
        fs::permissions(e.out, fs::perms(e.mode));
        (void)removexattr(e.out.c_str(), acl::access);  // one inherited from the folder
        ASSERT_TRUE(e.entries.empty() || acl::set(e.out, acl::access, e.entries)) << e.what;
        const std::optional<std::string> acl_before = acl::of(e.out, acl::access);
        const auto mode_before = fs::status(e.out).permissions();
        const ino_t inode_before = inode_of(e.out);
        const run_result r = run({arrow, e.out.string()}, prefix);
        EXPECT_EQ(r.status, 0) << e.what << ": " << r.out;
        EXPECT_EQ(read_file(e.out), listing) << e.what;
        EXPECT_EQ(acl::of(e.out, acl::access), acl_before) << e.what;
        EXPECT_EQ(fs::status(e.out).permissions(), mode_before) << e.what;
        const bool in_place = !prefix.empty();
        EXPECT_EQ(inode_of(e.out) == inode_before, in_place) << e.what;
        for (const std::string& name : names_in(e.out.parent_path())) {
            EXPECT_NE(name[0], '.') << e.what << ": " << name << " left";
        }
    };
    for (const example& e : examples) {
        check(e, "");
    }
#if defined(FAILING_XATTR_SHIM)
    // The ACL cannot be set on the replacement, nor the one inherited from
    // the folder removed; the output's ACL or label cannot be read: each is
    // written in place.
    if (std::getenv("BMP_BYTE_TABLE_TEST_WRAPPER") == nullptr && !built_with_address_sanitizer) {
        for (const example& e : examples) {
            check(e, preloading({FAILING_XATTR_SHIM}));
        }
        check(examples[0], preloading({FAILING_XATTR_SHIM}, std::string("FAILING_XATTR_GET=") + acl::access));
        check(examples[0], preloading({FAILING_XATTR_SHIM}, "FAILING_XATTR_GET=security.selinux"));
        // A file system that keeps no attributes: nothing to carry, and the
        // output is replaced.
        const fs::path plain = folder / "plain.s";
        write_file(plain, std::string("old listing\n"));
        const ino_t inode = inode_of(plain);
        const run_result r = run({arrow, plain.string()}, preloading({FAILING_XATTR_SHIM}, "FAILING_XATTR_NONE=1"));
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(read_file(plain), listing);
        EXPECT_NE(inode_of(plain), inode);
    }
#endif
}

#if defined(LABELLED_NEW_FILES_SHIM)
// Where the system labels new files (SELinux, here played by the shim), a
// replacement labelled otherwise than its output is given the output's
// label; one labelled the same, or given none (no SELinux: a label only
// kept), is given nothing. Where the label cannot be given, the listing
// goes through the path, which keeps its own.
TEST_F(output, an_outputs_label_is_given_to_a_replacement_labelled_otherwise) {
    const std::string label = "system_u:object_r:tmp_t:s0";
    const fs::path out = folder / "out.s";
    struct labelling {
        const char* what;
        const char* new_file_label;  // null: none
        bool given;
        bool in_place;
    };
    for (const labelling l :
         {labelling{"no label", nullptr, false, false}, labelling{"the same", label.c_str(), false, false},
          labelling{"another", "system_u:object_r:user_home_t:s0", true, false},
          labelling{"another of the same length", "system_u:object_r:var_t:s0", true, false},
          labelling{"another, not to be set", "system_u:object_r:var_t:s0", true, true}}) {
        write_file(out, std::string("old listing\n"));
        if (setxattr(out.c_str(), "security.selinux", label.data(), label.size(), 0) != 0) {
            SKIP_OR_FAIL_IN_CI("needs root, to label a file: " << std::strerror(errno));
        }
        const ino_t inode = inode_of(out);
        const std::string settings = l.new_file_label == nullptr ? ""
                                                                 : "NEW_FILE_LABEL=" + shell_quoted(l.new_file_label) +
                                                                       (l.in_place ? " NEW_FILE_LABEL_FIXED=1" : "");
        const run_result r =
            run({arrow, out.string()}, settings.empty() ? "" : preloading({LABELLED_NEW_FILES_SHIM}, settings));
        EXPECT_EQ(r.status, 0) << l.what << ": " << r.out;
        EXPECT_EQ(read_file(out), read_file(TEST_DATA_DIR "/arrow_16x8.s")) << l.what;
        EXPECT_EQ(acl::of(out, "security.selinux"), l.given ? std::optional<std::string>(label) : std::nullopt)
            << l.what;
        EXPECT_EQ(inode_of(out) == inode, l.in_place) << l.what;
        fs::remove(out);
    }
}
#endif

}  // namespace
