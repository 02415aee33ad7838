#include <gtest/gtest.h>

#include "dissect/core/ip.h"
#include "tests/dissect/lower/pseudo_header_test.h"

using dissect_test::options;
using dissect_test::packet;
using dissect_test::run_cases;
using frames::bytes;
using network_frames::dumped;
using network_frames::hex_dumped;
using namespace pseudo_header_test;

namespace
{

// An attribute: length (header included, before padding), type, value, and
// the padding to a multiple of 4.
bytes attribute(uint16_t type, const bytes& value, std::optional<uint16_t> length = {})
{
    bytes a = frames::concat({host16(length ? *length : static_cast<uint16_t>(4 + value.size())), host16(type), value});
    a.resize((a.size() + 3) & ~size_t{3}, 0);
    return a;
}

bytes nflog(uint8_t family, const std::vector<bytes>& attributes, uint8_t version = 0)
{
    std::vector<bytes> parts{{family, version}, be16(77)};
    parts.insert(parts.end(), attributes.begin(), attributes.end());
    return frames::concat(parts);
}

// A payload attribute's header alone; the packet follows it unpadded.
bytes payload_header(size_t packet_size)
{
    return frames::concat({host16(static_cast<uint16_t>(4 + packet_size)), host16(9)});
}

} // namespace

TEST(nflog, attribute_walk)
{
    const bytes ip = inner_ipv4();
    const bytes prefix = attribute(10, frames::text("x"));
    const bytes logged = nflog(2, {prefix, payload_header(ip.size()), ip});
    const bytes other = frames::from_hex("01 02 03 04");
    const bytes unknown = nflog(7, {payload_header(other.size()), other});
    const bytes tiny = nflog(2, {attribute(1, {}, 1), payload_header(ip.size()), ip});
    const bytes no_payload = nflog(2, {prefix});
    run_cases({
        {"payload after a padded prefix attribute", {logged, 239}, {}, ip_text(ip) + "\n"},
        {"link header is the header and attributes up to the payload's",
         {logged, 239},
         {.hex_dump = 1},
         ip_text(ip) + hex_dumped(ip) + "\n"},
        {"with -e",
         {logged, 239},
         {.print_link_header = 1},
         "version 0, resource ID 77, family IPv4 (2), length " + std::to_string(logged.size()) + ": " +
             ip_text(ip, {.print_link_header = 1}) + "\n"},
        {"with -e -q",
         {logged, 239},
         {.quiet = 1, .print_link_header = 1},
         "version 0, resource ID 77, IPv4, length " + std::to_string(logged.size()) + ": " +
             ip_text(ip, {.quiet = 1, .print_link_header = 1}) + "\n"},
        {"IPv6",
         {nflog(10, {payload_header(inner_ipv6().size()), inner_ipv6()}), 239},
         {},
         ip_text(inner_ipv6()) + "\n"},
        {"unknown family prints the header, then the dump",
         {unknown, 239},
         {},
         "version 0, resource ID 77, family Unknown (7), length 8: " + dumped(other) + "\n"},
        {"unknown family with -q",
         {unknown, 239},
         {.quiet = 1},
         "version 0, resource ID 77, Unknown NFLOG (0x07), length 8: \n"},
        {"version 1", {nflog(2, {prefix}, 1), 239}, {.print_link_header = 1}, "version 1 (unknown)\n"},
        {"attribute length 1 is rounded to 4 and skipped", {tiny, 239}, {}, ip_text(ip) + "\n"},
        {"attribute length 0 is whole but invalid",
         {nflog(2, {attribute(1, {}, 0), payload_header(ip.size()), ip}), 239},
         {},
         " (invalid)\n"},
        {"attribute longer than captured",
         {logged, 239, 10},
         {.print_link_header = 1},
         "version 0, resource ID 77, family IPv4 (2), length " + std::to_string(logged.size()) + ":  [|nflog]\n"},
        {"attribute header cut", {logged, 239, 6}, {}, " [|nflog]\n"},
        {"the attributes end without a payload", {no_payload, 239}, {}, printer_text({}, ip_print) + "\n"},
        {"3 bytes captured", {logged, 239, 3}, {}, " [|nflog]\n"},
    });
}
