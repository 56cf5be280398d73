// Runs the built program as a user would and compares every byte it leaves
// behind: standard output, standard error, the exit status and the files.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace cli_test {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    write_file(path, std::string(bytes.begin(), bytes.end()));
}

inline std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

struct run_result {
    int status;
    std::string out;
    std::string err;
};

class cli : public testing::Test {
protected:
    fs::path dir;
    // The program that run() and start() run; a test may point it at a copy.
    std::string program = BMP_BYTE_TABLE_EXE;

    void SetUp() override {
        const auto* const info = testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("bmp_byte_table_cli_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        // Tests hand the program devices of their own (own_device), never
        // the machine's: a run that took one for a file would replace it,
        // and every later user of the machine would fail far from here.
        for (const char* const device : {"/dev/null", "/dev/full"}) {
            EXPECT_FALSE(fs::exists(device) && !fs::is_character_file(device))
                << device << " is no longer a character device after this test";
        }
    }

    // `prefix` is shell text put before the program, such as a pipe. The
    // environment's BMP_BYTE_TABLE_TEST_WRAPPER (valgrind, say) goes between.
    run_result run(const std::vector<std::string>& args, const std::string& prefix = "") const {
        std::string command = prefix;
        if (const char* const wrapper = std::getenv("BMP_BYTE_TABLE_TEST_WRAPPER")) {
            command += wrapper;
            command += ' ';
        }
        command += shell_quoted(program);
        for (const std::string& arg : args) {
            command += ' ';
            command += shell_quoted(arg);
        }
        command += " >";
        command += shell_quoted((dir / "stdout").string());
        command += " 2>";
        command += shell_quoted((dir / "stderr").string());
        command += " </dev/null";
        const int wait_status = std::system(command.c_str());
        return {WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1, read_file(dir / "stdout"),
                read_file(dir / "stderr")};
    }

    // Starts the program in a child of this process, with the same wrapper,
    // and returns at once; standard output and error go to dir/"stdout" and
    // dir/"stderr". `in_child` runs in the child just before the program
    // starts, to set its limits, user or signal dispositions.
    pid_t start(const std::vector<std::string>& args, const std::function<void()>& in_child = {}) const {
        std::vector<std::string> words;
        if (const char* const wrapper = std::getenv("BMP_BYTE_TABLE_TEST_WRAPPER")) {
            std::istringstream wrapper_words(wrapper);
            words.assign(std::istream_iterator<std::string>(wrapper_words), std::istream_iterator<std::string>());
        }
        words.push_back(program);
        words.insert(words.end(), args.begin(), args.end());
        const std::string out_path = (dir / "stdout").string();
        const std::string err_path = (dir / "stderr").string();
        const pid_t pid = fork();
        if (pid == 0) {
            const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
                _exit(126);
            }
            close(out);
            close(err);
            if (in_child) {
                in_child();
            }
            std::vector<char*> argv;
            for (std::string& word : words) {
                argv.push_back(word.data());
            }
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }

    // The wait status of a child that start() began.
    static int wait_for(pid_t pid) {
        int wait_status = 0;
        while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
        }
        return wait_status;
    }
};

// A character device of the test's own in `folder`, with the numbers of
// `system_device` (/dev/null, /dev/full), for a test that hands a device to
// the program as its output: a broken run can then only replace the
// test's copy. Empty where none can be made or written to (not root, a
// folder on a file system mounted without devices): the test skips.
inline fs::path own_device(const fs::path& folder, const char* system_device) {
    struct stat status {};
    if (stat(system_device, &status) != 0 || !S_ISCHR(status.st_mode)) {
        return {};
    }
    const fs::path copy = folder / fs::path(system_device).filename();
    if (mknod(copy.c_str(), S_IFCHR | 0666, status.st_rdev) != 0) {
        return {};
    }
    const int opened = open(copy.c_str(), O_WRONLY);
    if (opened < 0) {
        fs::remove(copy);
        return {};
    }
    close(opened);
    return copy;
}

// The names in a folder, sorted.
inline std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace cli_test
