#include "tests/support/dissect_runner.h"

#include <gtest/gtest.h>

#include "dissect/core/dispatch.h"
#include "dissect/core/names_internal.h"
#include "dissect/core/timestamps.h"
#include "dissect/core/unwind.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace dissect_test
{

namespace
{
std::string* output = nullptr;

std::string format_text(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int size = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size > 0)
        vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

bool capture_output(void*, const char* text, size_t length)
{
    output->append(text, length);
    return true;
}

__attribute__((noreturn)) void capture_error(dissect_context*, int status, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = format_text(format, args);
    va_end(args);
    throw fatal_error{status, text};
}

// A case's text is what the packet prints; warnings are no part of it.
void ignore_warning(dissect_context*, const char*, ...) {}

std::string captured;

// With TRAWL_FRAME_LOG naming a file, each frame or payload a test dissects
// is appended to it as a line: the test's name, "frame" and the link type or
// "call" and the protocol name the printer left, then the bytes in hex.
// bench/cut_captures.py makes captures of them.
void log_frame(const char* kind, const char* what, const uint8_t* p, size_t n)
{
    static const char* path = getenv("TRAWL_FRAME_LOG");
    if (path == nullptr || *path == '\0')
        return;
    FILE* log = fopen(path, "a");
    if (log == nullptr)
        return;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    fprintf(log, "%s.%s %s %s ", test ? test->test_suite_name() : "-", test ? test->name() : "-", kind,
            *what != '\0' ? what : "-");
    for (size_t i = 0; i < n; ++i)
        fprintf(log, "%02x", p[i]);
    fputc('\n', log);
    fclose(log);
}

// Tests never wait on the system's resolver.
const char* no_host_names(const uint8_t*, int)
{
    return nullptr;
}
} // namespace

runner::runner(const options& o)
{
    set_output_callbacks(&ctx_);
    set_output_sink(&ctx_, capture_output, nullptr);
    ctx_.error = capture_error;
    ctx_.warning = ignore_warning;
    ctx_.program_name = "trawl";
    ctx_.options.verbose = o.verbose;
    ctx_.options.quiet = o.quiet;
    ctx_.options.print_link_header = o.print_link_header;
    ctx_.options.no_name_lookup = o.no_name_lookup;
    ctx_.options.short_host_names = o.short_host_names;
    ctx_.options.local_names_only = o.local_names_only;
    ctx_.options.hex_dump = o.hex_dump;
    ctx_.options.hex_ascii_dump = o.hex_ascii_dump;
    ctx_.options.ascii_dump = o.ascii_dump;
    ctx_.options.timestamp_mode = o.timestamp_mode;
    ctx_.timestamp_precision = o.timestamp_precision;
    ctx_.options.absolute_tcp_seq = o.absolute_tcp_seq;
    ctx_.options.no_checksum_verify = o.no_checksum_verify;
    ctx_.print_packet_number = o.print_packet_number;
    ctx_.packet_type = o.packet_type;
    ctx_.options.asdot_notation = o.asdot_notation;
    ctx_.options.mesh_header_detect = o.mesh_header_detect;
    ctx_.options.undecoded_nfs_handles = o.undecoded_nfs_handles;
    ctx_.suppress_default_print = o.quiet + o.hex_dump + o.hex_ascii_dump;
    ctx_.snapshot_length = static_cast<int32_t>(maximum_snapshot_length);
    // Outside a packet no end is declared: a marker printed then stays one.
    ctx_.declared_end = no_declared_end;
    captured.clear();
    output = &captured;
    reset_timestamp_reference();
    // Names cached by an earlier test must not show up in this one.
    reset_name_caches();
    if (host_name_lookup == system_host_name_lookup)
        host_name_lookup = no_host_names;
}

runner::~runner()
{
    if (host_name_lookup == no_host_names)
        host_name_lookup = system_host_name_lookup;
    output = nullptr;
}

std::string runner::dissect(const packet& p)
{
    pcap_packet_header header{};
    header.seconds = p.seconds;
    header.subseconds = p.subseconds;
    header.captured_length = p.captured_length ? *p.captured_length : static_cast<uint32_t>(p.data.size());
    header.original_length = p.original_length ? *p.original_length : static_cast<uint32_t>(p.data.size());
    // The bytes live in a buffer of exactly the captured size, so a read past
    // it is caught by the sanitizers as well as by the bounds checks.
    size_t keep = std::min<size_t>(header.captured_length, p.data.size());
    std::vector<uint8_t> bytes(p.data.begin(), p.data.begin() + static_cast<std::ptrdiff_t>(keep));
    ctx_.link_print = p.printer != nullptr ? p.printer : get_link_printer(p.link_type);
    dissect_packet(&ctx_, &header, bytes.empty() ? nullptr : bytes.data(), p.number);
    log_frame("frame", std::to_string(p.link_type).c_str(), p.data.data(), p.data.size());
    return take_output();
}

std::string runner::call(const frames::bytes& data,
                         const std::function<void(dissect_context*, const uint8_t*)>& printer)
{
    std::vector<uint8_t> bytes(data);
    const uint8_t* start = bytes.data();
    ctx_.packet_start = start;
    ctx_.snapshot_end = start + bytes.size();
    // A payload handed straight to its printer comes with no frame to say how
    // long it was on the wire: its end counts as the capture's.
    ctx_.declared_end = no_declared_end;
    ctx_.partial_carriers = 0;
    ctx_.protocol_name = "";
    // As dissect_packet does, the option counters are put back after the
    // printer, and the nesting depth after a truncation.
    const dissect_options counters = ctx_.options;
    const int32_t depth = ctx_.nesting_depth;
    if (!run_armed(&ctx_, [&] { printer(&ctx_, start); })) {
        print_unwind_end(&ctx_);
        ctx_.nesting_depth = depth;
    }
    ctx_.options = counters;
    log_frame("call", ctx_.protocol_name != nullptr ? ctx_.protocol_name : "", start, bytes.size());
    buffer_stack_pop_all(&ctx_);
    ctx_.packet_start = nullptr;
    ctx_.snapshot_end = nullptr;
    return take_output();
}

std::string runner::take_output()
{
    flush_output(&ctx_);
    std::string text;
    text.swap(captured);
    return text;
}

void run_cases(const std::vector<dissect_case>& cases)
{
    for (const dissect_case& c : cases) {
        SCOPED_TRACE(c.what);
        runner r(c.opts);
        EXPECT_EQ(r.dissect(c.input), c.expected);
    }
}

} // namespace dissect_test
