#include "dissect/control/msdp.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::run;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::ipv4_address;

namespace
{

bytes tlv(uint8_t type, const bytes& value, int length = -1)
{
    const uint32_t n = length < 0 ? static_cast<uint32_t>(value.size() + 3) : static_cast<uint32_t>(length);
    return concat({{type, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}, value});
}

// An SA with one entry for (10.1.1.1, 239.1.1.1), from RP 10.0.0.5.
bytes source_active(uint8_t type, const bytes& data)
{
    return tlv(type, concat({{1},
                             ipv4_address("10.0.0.5"),
                             from_hex("000000 20"),
                             ipv4_address("239.1.1.1"),
                             ipv4_address("10.1.1.1"),
                             data}));
}

} // namespace

TEST(msdp, messages)
{
    const bytes keepalive = tlv(4, {});
    const bytes data = frames::ipv4({.source = "10.1.1.1", .destination = "239.1.1.1", .protocol = 17},
                                    frames::udp({.source_port = 5000, .destination_port = 5001}, frames::text("x")));
    const bytes sa_data = source_active(1, data);
    const bytes two = concat({keepalive, tlv(2, concat({{0}, ipv4_address("239.1.1.1")}))});
    // The SA's length leaves out the last 4 bytes of its packet, the UDP
    // header's second half.
    bytes short_sa(sa_data.begin(), sa_data.end() - 4);
    short_sa[2] = static_cast<uint8_t>(short_sa.size());
    const std::string short_sa_text =
        ": msdp [len 45] SA 1 entries [w/data] IP [total length 29 > length 25] (invalid) (tos 0x0, ttl 64, id 1, "
        "offset 0, flags [none], proto UDP (17), length 29)\n    10.1.1.1.5000 > 239.1.1.1.5001:  (invalid)";
    run(msdp_print,
        {
            {"keepalive", keepalive, ": msdp Keepalive"},
            {"keepalive at -v", keepalive, ": msdp [len 3] Keepalive", verbosity(1)},
            {"keepalive of length 5", tlv(4, {0, 0}), ": msdp Keepalive[len=5] "},
            {"SA", source_active(1, {}), ": msdp SA 1 entries"},
            {"SA response", source_active(3, {}), ": msdp SA-Response 1 entries"},
            {"SA with data", sa_data, ": msdp SA 1 entries [w/data]"},
            {"SA with data at -vv", sa_data,
             ": msdp [len 49] SA 1 entries [w/data] IP (tos 0x0, ttl 64, id 1, offset 0, flags [none], proto UDP (17), "
             "length 29)\n    10.1.1.1.5000 > 239.1.1.1.5001: [udp sum ok] UDP, length 1",
             verbosity(2)},
            {"two TLVs", two, ": msdp Keepalive SA-Request for 239.1.1.1"},
            {"second TLV cut by the segment", concat({keepalive, tlv(5, {}, 20)}), ": msdp Keepalive [|msdp]"},
            {"notification and unknown type", concat({tlv(5, {1}), tlv(9, {})}), ": msdp Notification [type=9 len=3]"},
            {"first type 0", tlv(0, {}), ": msdp [|msdp]"},
            {"first type 8", tlv(8, {}), ": msdp [|msdp]"},
            {"first length 1501", tlv(1, {}, 1501), ": msdp [|msdp]"},
            {"long later TLV noted without -v", concat({keepalive, tlv(9, bytes(1398, 0))}),
             ": msdp Keepalive [len 1401] [type=9 len=1401]"},
            {"TLV length below 3 later", concat({keepalive, tlv(4, {}, 2)}), ": msdp Keepalive (invalid)"},
            {"a header cut by the segment", concat({keepalive, from_hex("0200")}), ": msdp Keepalive [|msdp]"},
            // No field is read from the message after a short one.
            {"an SA-Request too short for its group, then a keepalive",
             concat({tlv(2, from_hex("00 ef01")), keepalive}), ": msdp SA-Request (invalid) Keepalive"},
            {"an SA too short for its count, then a keepalive", concat({keepalive, tlv(1, {}), keepalive}),
             ": msdp Keepalive SA (invalid) Keepalive"},
            // Its packet is held to the message, which ends it.
            {"an SA whose packet runs past it, then a keepalive", concat({short_sa, keepalive}),
             short_sa_text + " [len 3] Keepalive", verbosity(2)},
            {"an SA whose packet runs past it, ending the segment",
             short_sa,
             short_sa_text,
             verbosity(2),
             {},
             {},
             true},
        });
}

// A message the segment's end cuts goes on in the next segment: one begun
// there is shown cut, though its printer needs none of what is missing. The
// walk is quiet only where the segment ends with a message.
TEST(msdp, segment_ending_inside_a_message)
{
    const bytes keepalive = tlv(4, {});
    const bytes sa = source_active(1, {});
    const bytes data = frames::ipv4({.source = "10.1.1.1", .destination = "239.1.1.1", .protocol = 17},
                                    frames::udp({.source_port = 5000, .destination_port = 5001}, frames::text("x")));
    const bytes sa_data = source_active(1, data);
    const auto first = [](const bytes& b, size_t n) {
        return bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    };
    app_test::run_in_segments(
        msdp_print,
        {
            {"an SA cut inside its entry", first(sa, 8), ": msdp SA 1 entries [|msdp]"},
            {"an SA cut after its count", first(sa, 4), ": msdp SA 1 entries [|msdp]"},
            {"a notification's header alone, after a keepalive", concat({keepalive, from_hex("05 0004")}),
             ": msdp Keepalive Notification [|msdp]"},
            {"an SA whose data the segment cuts by a byte that prints nothing", first(sa_data, sa_data.size() - 1),
             ": msdp SA 1 entries [w/data] [|msdp]"},
            {"the carried packet cut at -vv: its own marker only", first(sa_data, 24),
             ": msdp [len 49] SA 1 entries [w/data] IP  [|ip]", verbosity(2)},
            {"a segment that ends with its messages", concat({keepalive, sa}), ": msdp Keepalive SA 1 entries"},
        });
}
