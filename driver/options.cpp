// The command line: short and long options into the run's choices and the
// context's option counters, numeric values read whole and held to their
// ranges, and the combinations refused at start-up.
#include "dissect/core/dispatch.h"
#include "dissect/core/packet_types.h"
#include "dissect/core/value_names.h"
#include "driver/driver.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace
{

constexpr const char short_options[] = "aAbB:c:C:dDeE:fF:G:hHi:Ij:JKlLm:M:nNOpqQ:r:s:StT:uUvV:w:W:xXy:Yz:Z:#";

// Codes of the options that have no short letter.
enum : int {
    option_version = 1000,
    option_time_stamp_precision,
    option_micro,
    option_nano,
    option_immediate_mode,
    option_print,
    option_count,
    option_fp_type,
};

const option long_options[] = {
    {"buffer-size", required_argument, nullptr, 'B'},
    {"list-interfaces", no_argument, nullptr, 'D'},
    {"help", no_argument, nullptr, 'h'},
    {"interface", required_argument, nullptr, 'i'},
    {"monitor-mode", no_argument, nullptr, 'I'},
    {"time-stamp-type", required_argument, nullptr, 'j'},
    {"list-time-stamp-types", no_argument, nullptr, 'J'},
    {"micro", no_argument, nullptr, option_micro},
    {"nano", no_argument, nullptr, option_nano},
    {"time-stamp-precision", required_argument, nullptr, option_time_stamp_precision},
    {"dont-verify-checksums", no_argument, nullptr, 'K'},
    {"list-data-link-types", no_argument, nullptr, 'L'},
    {"no-optimize", no_argument, nullptr, 'O'},
    {"no-promiscuous-mode", no_argument, nullptr, 'p'},
    {"direction", required_argument, nullptr, 'Q'},
    {"snapshot-length", required_argument, nullptr, 's'},
    {"absolute-tcp-sequence-numbers", no_argument, nullptr, 'S'},
    {"packet-buffered", no_argument, nullptr, 'U'},
    {"linktype", required_argument, nullptr, 'y'},
    {"immediate-mode", no_argument, nullptr, option_immediate_mode},
    {"relinquish-privileges", required_argument, nullptr, 'Z'},
    {"count", no_argument, nullptr, option_count},
    {"fp-type", no_argument, nullptr, option_fp_type},
    {"number", no_argument, nullptr, '#'},
    {"print", no_argument, nullptr, option_print},
    {"version", no_argument, nullptr, option_version},
    {nullptr, 0, nullptr, 0},
};

constexpr value_name packet_type_names[] = {
    {PT_VAT, "vat"},       {PT_WB, "wb"},       {PT_RPC, "rpc"},     {PT_RTP, "rtp"},       {PT_RTCP, "rtcp"},
    {PT_SNMP, "snmp"},     {PT_CNFP, "cnfp"},   {PT_TFTP, "tftp"},   {PT_AODV, "aodv"},     {PT_CARP, "carp"},
    {PT_RADIUS, "radius"}, {PT_ZMTP1, "zmtp1"}, {PT_VXLAN, "vxlan"}, {PT_PGM, "pgm"},       {PT_PGM_ZMTP1, "pgm_zmtp1"},
    {PT_LMP, "lmp"},       {PT_RESP, "resp"},   {PT_PTP, "ptp"},     {PT_SOMEIP, "someip"}, {PT_DOMAIN, "domain"},
    {0, nullptr},
};

// "a, b or c": the names a refused value could have been, for its message.
// The names end at the first null.
std::string name_choices(const char* (*name_at)(int))
{
    std::string text;
    for (int i = 0; name_at(i) != nullptr; ++i) {
        if (i != 0)
            text += name_at(i + 1) != nullptr ? ", " : " or ";
        text += name_at(i);
    }
    return text;
}

void set_tstamp_type(const char* text)
{
    driver.tstamp_type = pcap_tstamp_type_from_name(text);
    if (driver.tstamp_type < 0)
        fatal_error("invalid time stamp type '%s' (must be %s)", text, name_choices(pcap_tstamp_type_name).c_str());
}

void set_packet_type(dissect_context* ctx, const char* text)
{
    ctx->packet_type = packet_type_from_name(text);
    if (ctx->packet_type < 0)
        fatal_error("unknown packet type '%s' (must be %s)", text,
                    name_choices([](int i) { return packet_type_names[i].name; }).c_str());
}

// The whole text as one number of the base (0 adds the C prefixes 0x and 0),
// within [low, high]. It starts with a digit: strtoll would skip blanks and
// take a sign. No digits, anything after them, or a value beyond long long is
// refused.
bool read_whole_number(const char* text, int base, long long low, long long high, long long* value)
{
    if (*text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end;
    long long parsed = strtoll(text, &end, base);
    if (end == text || *end != '\0' || errno == ERANGE || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

void set_buffer_size(const char* text)
{
    long long kibibytes;
    // Shifting by 10 must stay within a 32-bit int.
    if (!read_whole_number(text, 10, 1, INT_MAX >> 10, &kibibytes))
        fatal_error("invalid packet buffer size '%s' (must be >= 1 and <= %d)", text, INT_MAX >> 10);
    driver.buffer_size = static_cast<int>(kibibytes) << 10;
}

void set_loop_count(const char* text)
{
    long long count;
    if (!read_whole_number(text, 10, 1, INT_MAX, &count))
        fatal_error("invalid packet count '%s' (must be >= 1 and <= %d)", text, INT_MAX);
    choices.loop_count = static_cast<int>(count);
}

void set_file_size_limit(const char* text)
{
    long long megabytes;
    constexpr long long largest = INT64_MAX / 1000000;
    if (!read_whole_number(text, 10, 1, LLONG_MAX, &megabytes))
        fatal_error("invalid file size '%s' (must be >= 1 and <= %lld)", text, largest);
    if (megabytes > largest)
        fatal_error("file size '%s' is too large (must be >= 1 and <= %lld)", text, largest);
    driver.file_size_limit = static_cast<int64_t>(megabytes) * 1000000;
}

void set_rotate_seconds(const char* text)
{
    long long seconds;
    if (!read_whole_number(text, 10, 0, INT_MAX, &seconds))
        fatal_error("invalid number of seconds '%s' (must be >= 0 and <= %d)", text, INT_MAX);
    driver.rotate_seconds = static_cast<int>(seconds);
    driver.rotation_count = 0;
    time_t now = driver_clock(nullptr);
    if (now == static_cast<time_t>(-1))
        fatal_error("%s: can't get current time: %s", "main", pcap_errno_text(errno));
    driver.rotation_start = now;
}

void set_file_limit(const char* text)
{
    long long count;
    if (!read_whole_number(text, 10, 1, INT_MAX, &count))
        fatal_error("invalid number of output files '%s' (must be >= 1 and <= %d)", text, INT_MAX);
    driver.file_limit = static_cast<int>(count);
    driver.file_number_width = digit_count(driver.file_limit);
}

void set_snapshot_length(dissect_context* ctx, const char* text)
{
    long long length;
    if (!read_whole_number(text, 0, 0, maximum_snapshot_length, &length))
        fatal_error("invalid snaplen '%s' (must be >= 0 and <= %d)", text, static_cast<int>(maximum_snapshot_length));
    ctx->snapshot_length = static_cast<int32_t>(length);
}

void set_direction(const char* text)
{
    if (strcmp_nocase(text, "in") == 0)
        driver.direction = PCAP_DIRECTION_IN;
    else if (strcmp_nocase(text, "out") == 0)
        driver.direction = PCAP_DIRECTION_OUT;
    else if (strcmp_nocase(text, "inout") == 0)
        driver.direction = PCAP_DIRECTION_INOUT;
    else
        fatal_error("unknown capture direction '%s' (must be in, out or inout)", text);
}

void load_mib_module(const char* module)
{
    if (!mib_support_available()) {
        fprintf(stderr, "%s: ignoring option '-m %s' ", driver.program_name, module);
        fputs("(no libsmi support)\n", stderr);
        return;
    }
    if (mib_module_load(module, choices.errbuf, sizeof choices.errbuf) == -1)
        fatal_error("%s", choices.errbuf);
}

[[noreturn]] void usage_error()
{
    print_usage(stderr);
    exit_program(1);
}

void apply_option(int option, const char* argument, dissect_context* ctx)
{
    switch (option) {
    case 'a':
        break;
    case 'A':
        ++ctx->options.ascii_dump;
        break;
    case 'b':
        ++ctx->options.asdot_notation;
        break;
    case 'B':
        set_buffer_size(argument);
        break;
    case 'c':
        set_loop_count(argument);
        break;
    case 'C':
        set_file_size_limit(argument);
        break;
    case 'd':
        ++driver.dump_level;
        break;
    case 'D':
        ++driver.list_devices;
        break;
    case 'e':
        ++ctx->options.print_link_header;
        break;
    case 'E':
        print_warning("crypto code not compiled in");
        ctx->esp_spec_text = argument;
        break;
    case 'f':
        ++ctx->options.local_names_only;
        break;
    case 'F':
        choices.filter_file = argument;
        break;
    case 'G':
        set_rotate_seconds(argument);
        break;
    case 'h':
        print_usage(stdout);
        exit_program(0);
    case 'H':
        ++ctx->options.mesh_header_detect;
        break;
    case 'i':
        choices.device = argument;
        break;
    case 'I':
        ++driver.monitor_mode;
        break;
    case 'j':
        set_tstamp_type(argument);
        break;
    case 'J':
        ++driver.list_tstamp_types;
        break;
    case 'K':
        ++ctx->options.no_checksum_verify;
        break;
    case 'l':
        setvbuf(stdout, nullptr, _IOLBF, 0);
        driver.line_buffered = 1;
        break;
    case 'L':
        ++driver.list_link_types;
        break;
    case 'm':
        load_mib_module(argument);
        break;
    case 'M':
        print_warning("crypto code not compiled in");
        ctx->tcp_md5_text = argument;
        break;
    case 'n':
        ++ctx->options.no_name_lookup;
        break;
    case 'N':
        ++ctx->options.short_host_names;
        break;
    case 'O':
        choices.optimize = 0;
        break;
    case 'p':
        ++driver.no_promisc;
        break;
    case 'q':
        ++ctx->options.quiet;
        ++ctx->suppress_default_print;
        break;
    case 'Q':
        set_direction(argument);
        break;
    case 'r':
        choices.read_file = argument;
        break;
    case 's':
        set_snapshot_length(ctx, argument);
        break;
    case 'S':
        ++ctx->options.absolute_tcp_seq;
        break;
    case 't':
        ++ctx->options.timestamp_mode;
        break;
    case 'T':
        set_packet_type(ctx, argument);
        break;
    case 'u':
        ++ctx->options.undecoded_nfs_handles;
        break;
    case 'U':
        ++driver.flush_each_packet;
        break;
    case 'v':
        ++ctx->options.verbose;
        break;
    case 'V':
        choices.list_file = argument;
        break;
    case 'w':
        choices.write_file = argument;
        break;
    case 'W':
        set_file_limit(argument);
        break;
    case 'x':
        ++ctx->options.hex_dump;
        ++ctx->suppress_default_print;
        break;
    case 'X':
        ++ctx->options.hex_ascii_dump;
        ++ctx->suppress_default_print;
        break;
    case 'y':
        choices.link_type_text = argument;
        choices.link_type = pcap_datalink_from_name(argument);
        if (choices.link_type < 0)
            fatal_error("invalid data link type '%s' (-L lists the types an interface accepts)", argument);
        break;
    case 'z':
        driver.post_rotate_command = argument;
        break;
    case 'Z':
        choices.user = argument;
        break;
    case '#':
        ctx->print_packet_number = 1;
        break;
    case option_version:
        print_version(stdout);
        exit_program(0);
    case option_time_stamp_precision:
        ctx->timestamp_precision = tstamp_precision_from_name(argument);
        if (ctx->timestamp_precision < 0)
            fatal_error("unsupported time stamp precision '%s' (must be micro or nano)", argument);
        break;
    case option_micro:
        ctx->timestamp_precision = PCAP_TSTAMP_PRECISION_MICRO;
        break;
    case option_nano:
        ctx->timestamp_precision = PCAP_TSTAMP_PRECISION_NANO;
        break;
    case option_immediate_mode:
        driver.immediate_mode = 1;
        break;
    case option_print:
        choices.print_too = 1;
        break;
    case option_count:
        driver.count_only = 1;
        break;
    case option_fp_type:
        print_fp_type();
        exit_program(0);
    default:
        // '?' from the parser after its own message, and -Y, which is listed but not handled.
        usage_error();
    }
}

void check_combinations(const dissect_context* ctx)
{
    if (ctx->options.timestamp_mode > 5)
        fatal_error("only -t, -tt, -ttt, -tttt and -ttttt are supported");
    if (ctx->options.local_names_only != 0 && (choices.list_file != nullptr || choices.read_file != nullptr))
        fatal_error("-f can not be used with -V or -r");
    if (choices.list_file != nullptr && choices.read_file != nullptr)
        fatal_error("-V and -r are mutually exclusive.");
    // Standard output can be neither measured nor replaced by the next file.
    bool rotating = driver.file_size_limit != 0 || driver.rotate_seconds != 0;
    bool to_stdout = choices.write_file != nullptr && strcmp(choices.write_file, "-") == 0;
    if (rotating && to_stdout)
        fatal_error("-w - can not be used with -C or -G");
    // Packet lines or the total would land inside the capture file.
    if (to_stdout && (choices.print_too != 0 || driver.count_only != 0))
        fatal_error("-w - can not be used with %s: the capture on standard output would be mixed with the printed text",
                    choices.print_too != 0 ? "--print" : "--count");
}

} // namespace

const char* program_name_from(const char* invocation)
{
    const char* slash = strrchr(invocation, '/');
    return slash != nullptr ? slash + 1 : invocation;
}

int tstamp_precision_from_name(const char* name)
{
    if (strncmp(name, "nano", 4) == 0)
        return PCAP_TSTAMP_PRECISION_NANO;
    if (strncmp(name, "micro", 5) == 0)
        return PCAP_TSTAMP_PRECISION_MICRO;
    return -EINVAL;
}

const char* tstamp_precision_name(int precision)
{
    switch (precision) {
    case PCAP_TSTAMP_PRECISION_MICRO:
        return "micro";
    case PCAP_TSTAMP_PRECISION_NANO:
        return "nano";
    default:
        return "unknown";
    }
}

int digit_count(int n)
{
    int digits = 0;
    for (int rest = n - 1; rest > 0; rest /= 10)
        ++digits;
    return digits;
}

int packet_type_from_name(const char* name)
{
    for (const value_name* row = packet_type_names; row->name != nullptr; ++row)
        if (strcmp_nocase(name, row->name) == 0)
            return static_cast<int>(row->value);
    return -1;
}

void parse_options(int argc, char** argv, dissect_context* ctx)
{
    // The parser names the program by the first argument in its own
    // messages: the invocation's path, where every other message has the
    // program's name.
    char* invocation = argc > 0 ? argv[0] : nullptr;
    if (argc > 0)
        argv[0] = const_cast<char*>(driver.program_name);
    int option;
    while ((option = getopt_long(argc, argv, short_options, long_options, nullptr)) != -1)
        apply_option(option, optarg, ctx);
    if (argc > 0)
        argv[0] = invocation;
    choices.filter_words = argv + optind;
    choices.filter_word_count = argc - optind;

    if (driver.list_devices != 0)
        list_interfaces_and_exit();
    check_combinations(ctx);
    // Names used later in the run are refused before anything runs.
    if (choices.filter_file != nullptr)
        refuse_empty_name("-F", "file", choices.filter_file);
    if (driver.post_rotate_command != nullptr)
        refuse_empty_name("-z", "program", driver.post_rotate_command);

    bool printing = choices.write_file == nullptr || choices.print_too != 0;
    if (printing && (isatty(STDOUT_FILENO) || driver.line_buffered != 0))
        driver.read_timeout_ms = 100;
    // Lines reach a terminal, or anything under -l, as each packet ends.
    ctx->output.line_mode = isatty(STDOUT_FILENO) || driver.line_buffered != 0;

    // Output to a file or a pipe leaves in large blocks: stdio's default for
    // them is a system call every 4 KiB, a few dozen packets.
    if (driver.line_buffered == 0 && !isatty(STDOUT_FILENO)) {
        static char stdout_buffer[64 * 1024];
        setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
    }
}
