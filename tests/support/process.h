// Runs a program (usually the built trawl) and collects what it wrote.
#pragma once

#include <string>
#include <vector>

namespace process_test
{

struct result {
    std::string out;
    std::string err;
    int status = -1; // exit status, or 128 + signal
};

struct run_options {
    std::string stdin_text;
    std::string stdout_path;    // when set, standard output goes to this file
    bool stdout_closed = false; // the program starts without a standard output
};

// For a forked child only: replaces it with the program, or ends it with 127.
[[noreturn]] void exec_program(const std::string& program, const std::vector<std::string>& args);

result run(const std::string& program, const std::vector<std::string>& args, const run_options& opts = {});
result run_trawl(const std::vector<std::string>& args, const run_options& opts = {});

// Why a test that needs a program skips where it is missing: "dnsmasq is not
// installed (Debian package dnsmasq-base)". The program is a name or a path.
std::string not_installed(const std::string& program);

// Empty when a test that needs root may act as root here, else why it skips:
// `need` when not run as root, and also where ctest runs the test among those
// it does not label root (TRAWL_TEST_WITHOUT_ROOT is set for them), so that a
// run that leaves the label out never acts as root, whatever a test's label.
std::string root_unavailable(const std::string& need);

// A fresh directory under the test temporary directory, removed by the caller
// or left for the system's cleanup.
std::string temporary_directory();

} // namespace process_test
