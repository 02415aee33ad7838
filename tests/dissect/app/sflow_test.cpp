#include "dissect/app/sflow.h"
#include "tests/dissect/app/app_test_support.h"

using app_test::payload_case;
using app_test::verbosity;
using frames::bytes;
using frames::concat;
using frames::from_hex;

namespace
{

bytes words(std::initializer_list<uint64_t> values, int width = 4)
{
    bytes out;
    for (uint64_t v : values)
        for (int i = width - 1; i >= 0; --i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

bytes u64(uint64_t v)
{
    return words({v}, 8);
}

bytes header_v4(uint32_t samples, uint32_t version = 5)
{
    return concat({words({version, 1}), from_hex("0a 00 00 01"), words({7, 100, 5000, samples})});
}

bytes header_v6(uint32_t samples)
{
    return concat({words({5, 2}), frames::ipv6_address("2001:db8::1"), words({7, 100, 5000, samples})});
}

// A format word (enterprise, format), its length, then the body.
bytes item(uint32_t enterprise, uint32_t format, const bytes& body)
{
    return concat({words({(enterprise << 12) | format, body.size()}), body});
}

bytes counter_sample(std::initializer_list<bytes> records)
{
    return item(0, 2, concat({words({3}), from_hex("00 00 00 05"), words({records.size()}), concat(records)}));
}

bytes flow_sample(uint32_t count, std::initializer_list<bytes> records)
{
    return item(0, 1,
                concat({words({3}), from_hex("00 00 00 04"), words({512, 9000, 2, 1, 2, count}), concat(records)}));
}

bytes generic_counters(uint32_t status)
{
    return item(0, 1,
                concat({words({4, 6}), u64(1000000000), words({1, status}), u64(123456789012),
                        words({10, 11, 12, 13, 14, 15}), u64(987654321098), words({20, 21, 22, 23, 24, 0})}));
}

const std::string summary = "sFlowv5, IPv4 agent 10.0.0.1, agent-id 7, seqnum 100, uptime 5000, samples ";

} // namespace

TEST(sflow, datagram_header)
{
    const bytes two_samples = concat({header_v4(2), counter_sample({}), counter_sample({})});
    app_test::run(
        sflow_print,
        {
            {"summary at -v 0, whatever the samples", two_samples,
             "sFlowv5, IPv4 agent 10.0.0.1, agent-id 7, length " + std::to_string(two_samples.size())},
            {"IPv6 agent", header_v6(0), "sFlowv5, IPv6 agent 2001:db8::1, agent-id 7, length 40"},
            {"IPv6 datagram of 36 bytes", header_v6(0), "sFlowv5 [length 36 < 40] (invalid)", {}, std::nullopt, 36},
            {"IPv4 datagram of 20 bytes", header_v4(0), "sFlowv5 [length 20 < 28] (invalid)", verbosity(1), 20, 20},
            {"version 4", header_v4(0, 4), "sFlow version 4 packet not supported"},
            {"header cut by the capture", header_v4(0), " [|sflow]", {}, 20},
            {"agent type 3 shorter than an IPv6 header", concat({words({5, 3}), bytes(32, 0)}),
             "sFlowv5, IPv6 agent ::, agent-id 0, seqnum 0, uptime 0, samples 0, length 30 [tlen 30 < 40] (invalid)",
             verbosity(1), std::nullopt, 30},
            {"no samples under -v", header_v4(0), summary + "0, length 28", verbosity(1)},
        });
}

// A first fragment's end is where the capture of the datagram ends.
TEST(sflow, in_a_first_fragment)
{
    const frames::udp_fields ports{.source_port = 6343, .destination_port = 6343};
    dissect_test::run_cases({
        {"IPv4, the header cut",
         {frames::udp_first_fragment(ports, header_v6(0), 20)},
         {},
         "IP 192.0.2.1.6343 > 192.0.2.2.6343:  [|sflow]\n"},
        {"IPv6, a sample cut",
         {frames::udp_first_fragment(ports, concat({header_v4(1), counter_sample({generic_counters(3)})}), 60, true)},
         verbosity(1),
         "IP6 (hlim 64, next-header Fragment (44) payload length: 76) 2001:db8::1 > 2001:db8::2: frag "
         "(0x0000002a:0|68) 6343 > 6343: sFlowv5, IPv4 agent 10.0.0.1, agent-id 7, seqnum 100, uptime 5000, samples 1, "
         "length 144\n\tcounter sample (2), length 108, [|sflow]\n"},
    });
}

TEST(sflow, counter_records)
{
    const bytes ethernet = item(0, 2, words({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    const bytes vlan = item(0, 5, concat({words({42}), u64(5000000000), words({1, 2, 3, 4})}));
    const bytes processor = item(0, 1001, concat({words({10, 20, 30}), u64(8589934592), u64(4294967296)}));
    const bytes vg = item(0, 4,
                          concat({words({1}), u64(2), words({3}), u64(4), words({5, 6, 7, 8, 9}), u64(10), words({11}),
                                  u64(12), u64(13), u64(14)}));
    const bytes generic = generic_counters(2);
    const bytes one = concat({header_v4(1), counter_sample({generic, ethernet})});
    app_test::run(
        sflow_print,
        {
            {"generic and Ethernet counters", one,
             summary +
                 "1, length 204\n\tcounter sample (2), length 168, seqnum 3, type 0, idx 5, records 2"
                 "\n\t    enterprise 0, Generic counter (1) length 88"
                 "\n\t      ifindex 4, iftype 6, ifspeed 1000000000, ifdirection 1 (full-duplex)"
                 "\n\t      ifstatus 2, adminstatus: down, operstatus: up"
                 "\n\t      In octets 123456789012, unicast pkts 10, multicast pkts 11, broadcast pkts 12, discards 13"
                 "\n\t      In errors 14, unknown protos 15"
                 "\n\t      Out octets 987654321098, unicast pkts 20, multicast pkts 21, broadcast pkts 22, "
                 "discards 23"
                 "\n\t      Out errors 24, promisc mode 0"
                 "\n\t    enterprise 0, Ethernet counter (2) length 52"
                 "\n\t      align errors 1, fcs errors 2, single collision 3, multiple collision 4, test error 5"
                 "\n\t      deferred 6, late collision 7, excessive collision 8, mac trans error 9"
                 "\n\t      carrier error 10, frames too long 11, mac receive errors 12, symbol errors 13",
             verbosity(1)},
            {"VLAN, processor, 100BaseVG and token ring counters",
             concat({header_v4(1), counter_sample({vlan, processor, vg, item(0, 3, {})})}),
             summary + "1, length 216\n\tcounter sample (2), length 180, seqnum 3, type 0, idx 5, records 4"
                       "\n\t    enterprise 0, Vlan counter (5) length 28"
                       "\n\t      vlan_id 42, octets 5000000000, unicast_pkt 1, multicast_pkt 2, broadcast_pkt 3, "
                       "discards 4"
                       "\n\t    enterprise 0, Processor counter (1001) length 28"
                       "\n\t      5sec 10, 1min 20, 5min 30, total_mem 8589934592, free_mem 4294967296"
                       "\n\t    enterprise 0, 100 BaseVG counter (4) length 80"
                       "\n\t      in high prio frames 1, in high prio octets 2"
                       "\n\t      in norm prio frames 3, in norm prio octets 4"
                       "\n\t      in ipm errors 5, oversized 6, in data errors 7, null addressed frames 8"
                       "\n\t      out high prio frames 9, out high prio octets 10, trans into frames 11"
                       "\n\t      in hc high prio octets 12, in hc norm prio octets 13, out hc high prio octets 14"
                       "\n\t    enterprise 0, Token ring counter (3) length 0",
             verbosity(1)},
            {"another enterprise is not decoded", concat({header_v4(1), counter_sample({item(1, 1, bytes(88, 0))})}),
             summary + "1, length 144\n\tcounter sample (2), length 108, seqnum 3, type 0, idx 5, records 1"
                       "\n\t    enterprise 1, Unknown (1) length 88",
             verbosity(1)},
            {"unknown counter format dumped at -v",
             concat({header_v4(1), counter_sample({item(0, 9, from_hex("0102"))})}),
             summary + "1, length 58\n\tcounter sample (2), length 22, seqnum 3, type 0, idx 5, records 1"
                       "\n\t    enterprise 0, Unknown (9) length 2\n\t\t0x0000:  0102",
             verbosity(1)},
            {"record shorter than its body", concat({header_v4(1), counter_sample({item(0, 5, words({1}))})}),
             summary + "1, length 60\n\tcounter sample (2), length 24, seqnum 3, type 0, idx 5, records 1"
                       "\n\t    enterprise 0, Vlan counter (5) length 4 (invalid)",
             verbosity(1), std::nullopt, std::nullopt},
            {"record shorter than its body, a whole one after it",
             concat({header_v4(1), counter_sample({item(0, 5, words({1})), ethernet})}),
             summary + "1, length 120\n\tcounter sample (2), length 84, seqnum 3, type 0, idx 5, records 2"
                       "\n\t    enterprise 0, Vlan counter (5) length 4 (invalid)",
             verbosity(1)},
            {"records running past their sample",
             concat({header_v4(2), item(0, 2, concat({words({3}), from_hex("00 00 00 05"), words({2}), vlan})),
                     counter_sample({})}),
             summary + "2, length 104\n\tcounter sample (2), length 48, seqnum 3, type 0, idx 5, records 2"
                       "\n\t    enterprise 0, Vlan counter (5) length 28"
                       "\n\t      vlan_id 42, octets 5000000000, unicast_pkt 1, multicast_pkt 2, broadcast_pkt 3, "
                       "discards 4 (invalid)",
             verbosity(1)},
        });
}

TEST(sflow, flow_samples)
{
    const bytes raw = item(0, 1, concat({words({1, 1514, 4, 128})}));
    const bytes frame = item(0, 2, concat({words({1514}), bytes(16, 0), words({0x0800})}));
    const bytes sw = item(0, 1001, words({10, 1, 20, 2}));
    const bytes ipv4_data = item(0, 3, bytes(8, 0));
    const std::string head = "\n\tflow sample (1), length ";
    const std::string fields = ", seqnum 3, type 0, idx 4, rate 512, pool 9000, drops 2, input 1 output 2 records ";
    const bytes three = concat({header_v4(1), flow_sample(3, {raw, frame, sw})});
    const bytes short_count = concat({header_v4(1), flow_sample(3, {raw, frame})});
    app_test::run(
        sflow_print,
        {
            {"raw packet, Ethernet frame and switch records", three,
             summary + "1, length 148" + head + "112" + fields +
                 "3"
                 "\n\t    enterprise 0 Raw packet (1) length 16"
                 "\n\t      protocol Ethernet (1), length 1514, stripped bytes 4, header_size 128"
                 "\n\t    enterprise 0 Ethernet frame (2) length 24\n\t      frame len 1514, type 2048"
                 "\n\t    enterprise 0 Extended Switch data (1001) length 16"
                 "\n\t      src vlan 10, src pri 1, dst vlan 20, dst pri 2",
             verbosity(1)},
            {"records named but not decoded", concat({header_v4(1), flow_sample(1, {ipv4_data})}),
             summary + "1, length 84" + head + "48" + fields + "1\n\t    enterprise 0 IPv4 Data (3) length 8",
             verbosity(2)},
            {"a count of 3 with two records", short_count,
             summary + "1, length 124" + head + "88" + fields +
                 "3"
                 "\n\t    enterprise 0 Raw packet (1) length 16"
                 "\n\t      protocol Ethernet (1), length 1514, stripped bytes 4, header_size 128"
                 "\n\t    enterprise 0 Ethernet frame (2) length 24\n\t      frame len 1514, type 2048 (invalid)",
             verbosity(1)},
            {"expanded flow sample",
             concat({header_v4(1), item(0, 3, concat({words({3, 0, 4, 512, 9000, 2, 0, 1, 0, 2, 0})}))}),
             summary + "1, length 80\n\texpanded flow sample (3), length 44, seqnum 3, type 0, idx 4, rate 512, "
                       "pool 9000, drops 2, records 0",
             verbosity(1)},
            {"sample shorter than its fields, a whole one after it",
             concat({header_v4(2), item(0, 1, words({3, 4})), counter_sample({frame})}),
             summary + "2, length 96" + head + "8, (invalid)", verbosity(1)},
            {"expanded counter sample", concat({header_v4(1), item(0, 4, words({3, 0, 5, 0}))}),
             summary + "1, length 52\n\texpanded counter sample (4), length 16, seqnum 3, type 0, idx 5, records 0",
             verbosity(1)},
        });
}

TEST(sflow, sample_loop)
{
    const bytes unknown = concat({header_v4(1), item(0, 7, from_hex("aabb"))});
    const bytes zero = concat({header_v4(2), item(0, 0, from_hex("aabb")), counter_sample({})});
    const bytes long_sample = concat({header_v4(1), words({2, 100}), words({3, 5, 0})});
    app_test::run(
        sflow_print,
        {
            {"unknown sample dumped at -v", unknown,
             summary + "1, length 38\n\tUnknown (7), length 2,\n\t    0x0000:  aabb", verbosity(1)},
            {"... and skipped at -vv", unknown, summary + "1, length 38\n\tUnknown (7), length 2,", verbosity(2)},
            {"format 0 ends the datagram quietly", zero, summary + "2, length 58\n\tUnknown (0), length 2,",
             verbosity(1)},
            {"sample longer than the datagram", long_sample,
             summary + "1, length 48\n\tcounter sample (2), length 100, (invalid)", verbosity(1)},
            {"... whose rest is not captured", long_sample,
             summary + "1, length 48\n\tcounter sample (2), length 100, (invalid) [|sflow]", verbosity(1), 40, 48},
            {"sample longer than the capture", concat({header_v4(1), counter_sample({})}),
             summary + "1, length 48\n\tcounter sample (2), length 12, [|sflow]", verbosity(1), 44},
            {"samples left but no bytes", header_v4(3), summary + "3, length 28", verbosity(1)},
        });
}
