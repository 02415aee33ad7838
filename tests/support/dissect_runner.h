// Runs dissect_packet, or a single printer, on a frame held in memory and
// returns everything the dissection printed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "dissect/core/context.h"
#include "tests/support/frames.h"

namespace dissect_test
{

// Option counters as the command line would set them. Names are off and the
// time stamp is left out (-t) unless a case asks otherwise.
struct options {
    int verbose = 0;
    int quiet = 0;
    int print_link_header = 0;     // -e
    int no_name_lookup = 1;        // -n
    int short_host_names = 0;      // -N
    int local_names_only = 0;      // -f
    int hex_dump = 0;              // -x
    int hex_ascii_dump = 0;        // -X
    int ascii_dump = 0;            // -A
    int timestamp_mode = 1;        // -t count
    int timestamp_precision = 0;   // 1 for nanoseconds
    int absolute_tcp_seq = 0;      // -S
    int no_checksum_verify = 0;    // -K
    int print_packet_number = 0;   // -#
    int packet_type = 0;           // -T
    int asdot_notation = 0;        // -b
    int mesh_header_detect = 0;    // -H
    int undecoded_nfs_handles = 0; // -u
};

// A fatal error raised through the context's error callback.
struct fatal_error {
    int status;
    std::string message;
};

struct packet {
    frames::bytes data;
    int link_type = 1;
    std::optional<uint32_t> captured_length; // cut the captured bytes to this
    std::optional<uint32_t> original_length; // defaults to the data size
    int64_t seconds = 0;
    int64_t subseconds = 0;
    uint32_t number = 1;
    link_printer printer = nullptr; // else the link type's printer
};

// A context whose output goes to a string. Only one lives at a time.
class runner
{
  public:
    explicit runner(const options& o = {});
    ~runner();
    runner(const runner&) = delete;
    runner& operator=(const runner&) = delete;

    dissect_context& context() { return ctx_; }

    // The text dissect_packet prints for the packet.
    std::string dissect(const packet& p);
    // Output of a printer called directly with bounds set to the bytes given.
    std::string call(const frames::bytes& data, const std::function<void(dissect_context*, const uint8_t*)>& printer);
    // Output so far, emptied by the call.
    std::string take_output();

  private:
    dissect_context ctx_{};
};

// One row of a table of cases.
struct dissect_case {
    const char* what;
    packet input;
    options opts;
    std::string expected;
};

// Runs each case with a fresh context and compares the text exactly.
void run_cases(const std::vector<dissect_case>& cases);

} // namespace dissect_test
