#include "dissect/control/stp.h"
#include "tests/dissect/control/control_test_support.h"

using app_test::run;
using app_test::verbosity;
using dissect_test::run_cases;
using frames::be16;
using frames::bytes;
using frames::concat;
using frames::from_hex;
using frames::text;

namespace
{

// The common body: root 8000.02:..:01 at cost 4, bridge 8000.02:..:02 on
// port 8001, ages 0 and 20 s, hello 2 s, forward delay 15 s.
bytes bpdu(uint8_t version, uint8_t type, uint8_t flags)
{
    return concat({{0, 0, version, type, flags},
                   from_hex("8000 020000000001 00000004 8000 020000000002 8001"),
                   from_hex("0000 1400 0200 0f00")});
}

const std::string config_tail = ", bridge-id 8000.02:00:00:00:00:02.8001, length ";
const std::string times = "\n\tmessage-age 0.00s, max-age 20.00s, hello-time 2.00s, forwarding-delay 15.00s";
const std::string root = "\n\troot-id 8000.02:00:00:00:00:01, root-pathcost 4";

// An MST configuration identifier and the CIST fields after it.
bytes mst_fields()
{
    bytes name = text("region1");
    name.resize(32, 0);
    return concat({{0},
                   name,
                   be16(1),
                   from_hex("00112233445566778899aabbccddeeff"),
                   from_hex("00030d40"),
                   from_hex("8000 020000000003"),
                   {20}});
}

bytes msti(uint16_t instance, uint8_t hops)
{
    return concat({{0x7c}, be16(0x8000 | instance), from_hex("020000000004 00004e20 80 80"), {hops}});
}

// An MSTP BPDU whose version 3 length is given; the records fill what follows.
bytes mstp(uint8_t version, uint16_t v3_length, const bytes& records)
{
    return concat({bpdu(version, 2, 0x3c), {0}, be16(v3_length), mst_fields(), records});
}

const std::string mstp_text = "\n\tport-role Designated, CIST root-id 8000.02:00:00:00:00:01, CIST ext-pathcost 4"
                              "\n\tCIST regional-root-id 8000.02:00:00:00:00:02, CIST port-id 8001," +
                              times;
const std::string mstp_cist = ", MCID Name region1, rev 1,\n\t\tdigest 00112233445566778899aabbccddeeff, "
                              "CIST int-root-pathcost 200000,\n\tCIST bridge-id 8000.02:00:00:00:00:03, "
                              "CIST remaining-hops 20";

std::string msti_text(unsigned instance, unsigned hops)
{
    return "\n\tMSTI " + std::to_string(instance) +
           ", Flags [Learn, Forward, Agreement], port-role Designated"
           "\n\t\tMSTI regional-root-id 800" +
           std::to_string(instance) +
           ".02:00:00:00:00:04, pathcost 20000"
           "\n\t\tMSTI bridge-prio 8, port-prio 8, hops " +
           std::to_string(hops);
}

std::string mstp_head(const bytes& frame)
{
    return "STP 802.1s, Rapid STP, CIST Flags [Learn, Forward], length " + std::to_string(frame.size());
}

// The SPB extension after a version 3 length of 64.
bytes spb(uint16_t v4_length)
{
    bytes name = text("aux");
    name.resize(32, 0);
    return concat({be16(v4_length),
                   {0},
                   name,
                   be16(2),
                   from_hex("0102030405060708090a0b0c0d0e0f10"),
                   from_hex("dc 00 12 34"),
                   be16(5),
                   bytes(8, 0),
                   from_hex("a1a2a3a4 b1b2b3b4 c1c2c3c4 d1d2d3d4 e1e2e3e4")});
}

} // namespace

TEST(stp, bpdus)
{
    const bytes config = bpdu(0, 0, 0x01);
    const bytes rstp = concat({bpdu(2, 2, 0x3c), {0}});
    run(stp_print,
        {
            {"config", config, "STP 802.1d, Config, Flags [Topology change]" + config_tail + "35"},
            {"config, -v", config, "STP 802.1d, Config, Flags [Topology change]" + config_tail + "35" + times + root,
             verbosity(1)},
            {"config of 34 bytes", config, "STP 802.1d, Config (invalid)", {}, {}, 34},
            {"config of version 3 shows no port role", bpdu(3, 0, 0x0c),
             "STP 802.1s, Config, Flags [none]" + config_tail + "35" + times + root, verbosity(1)},
            {"rapid", rstp, "STP 802.1w, Rapid STP, Flags [Learn, Forward]" + config_tail + "36"},
            {"rapid, -v ends with the port role", rstp,
             "STP 802.1w, Rapid STP, Flags [Learn, Forward]" + config_tail + "36" + times + root +
                 ", port-role Designated",
             verbosity(1)},
            {"rapid of 35 bytes", rstp, "STP 802.1w, Rapid STP (invalid)", {}, {}, 35},
            {"rapid in version 0", bpdu(0, 2, 0), "STP 802.1d, Rapid STP"},
            {"topology change", from_hex("0000 00 80"), "STP 802.1d, Topology Change"},
            {"unknown type", from_hex("0000 00 55"), "STP 802.1d, Unknown BPDU Type (0x55)"},
            {"version 1", from_hex("0000 01 00"), "STP Unknown STP protocol (0x01)"},
            {"three bytes", from_hex("0000 00"), " (invalid)"},
            {"protocol identifier 1", from_hex("0001 00 00"), "unknown STP version, length 4"},
            {"cut by the capture", config, "STP 802.1d, Config, Flags [Topology change] [|stp]", {}, 20},
        });
}

TEST(stp, mstp)
{
    const bytes none = mstp(3, 64, {});
    const bytes one = mstp(3, 80, msti(1, 19));
    const bytes short_record = mstp(3, 79, msti(1, 19));
    const bytes two = mstp(3, 96, concat({msti(1, 19), msti(2, 18)}));
    const bytes v1_length = concat({bpdu(3, 2, 0x3c), {1}, be16(64), mst_fields()});
    run(stp_print,
        {
            {"no instance", none, mstp_head(none)},
            {"no instance, -v", none, mstp_head(none) + mstp_text + "\n\tv3len 64" + mstp_cist, verbosity(1)},
            {"one instance", one, mstp_head(one) + mstp_text + "\n\tv3len 80" + mstp_cist + msti_text(1, 19),
             verbosity(1)},
            {"a record of 15 bytes is left out", short_record,
             mstp_head(short_record) + mstp_text + "\n\tv3len 79" + mstp_cist, verbosity(1)},
            {"two instances", two,
             mstp_head(two) + mstp_text + "\n\tv3len 96" + mstp_cist + msti_text(1, 19) + msti_text(2, 18),
             verbosity(1)},
            {"instance list cut by the capture", two,
             mstp_head(two) + mstp_text + "\n\tv3len 96" + mstp_cist + msti_text(1, 19) +
                 "\n\tMSTI 2, Flags [Learn, Forward, Agreement], port-role Designated [|stp]",
             verbosity(1), 125},
            {"instance list cut by the length", two, "STP 802.1s, Rapid STP (invalid)", verbosity(1), {}, 133},
            {"101 bytes", none, "STP 802.1s, Rapid STP (invalid)", verbosity(1), {}, 101},
            {"version 1 length not 0", v1_length, "STP 802.1s, Rapid STP (invalid)", verbosity(1)},
            // The MST fields it leaves out are not read.
            {"version 3 length 0", mstp(3, 0, {}), "STP 802.1s, Rapid STP (invalid)", verbosity(1)},
            {"version 3 length 0 without -v", mstp(3, 0, {}), "STP 802.1s, Rapid STP (invalid)"},
            {"version 3 length 63", mstp(3, 63, {}), "STP 802.1s, Rapid STP (invalid)", verbosity(1)},
        });
}

TEST(stp, spb)
{
    const bytes full = concat({mstp(4, 64, {}), spb(85)});
    const bytes short_v4 = concat({mstp(4, 64, {}), spb(84)});
    const std::string head = "STP 802.1aq, Rapid STP, CIST Flags [Learn, Forward], length 189";
    run(stp_print,
        {
            {"default", full, head},
            {"the extension", full,
             head + mstp_text + "\n\tv3len 64" + mstp_cist +
                 "\n\tv4len 85, AUXMCID Name aux, Rev 2,\n\t\tdigest 0102030405060708090a0b0c0d0e0f10"
                 "\n\tAgreement num 3, Discarded Agreement num 1, Agreement valid-flag 1,"
                 "\n\tRestricted role-flag: 1, Format id 1 cap 2, Convention id 3 cap 4,"
                 "\n\tEdge count 5, Agreement digest a1a2a3a4b1b2b3b4c1c2c3c4d1d2d3d4e1e2e3e4",
             verbosity(1)},
            // The version 4 length is not read from the MST name.
            {"version 3 length 0", concat({mstp(4, 0, {}), spb(85)}), "STP 802.1aq, Rapid STP (invalid)", verbosity(1)},
            {"version 4 length past the BPDU", concat({mstp(4, 64, {}), spb(86)}),
             head + mstp_text + "\n\tv3len 64" + mstp_cist + " (invalid)", verbosity(1)},
            {"version 4 length 84", short_v4, head + mstp_text + "\n\tv3len 64" + mstp_cist + " (invalid)",
             verbosity(1)},
            {"one byte short of the extension",
             full,
             "STP 802.1aq, Rapid STP, CIST Flags [Learn, Forward], length 188 (invalid)",
             {},
             {},
             188},
        });
}

TEST(stp, reached_from_llc_and_snap)
{
    const bytes config = bpdu(0, 0, 0x01);
    const std::string text = "STP 802.1d, Config, Flags [Topology change]" + config_tail + "35\n";
    const bytes llc = concat({from_hex("42 42 03"), config});
    const bytes cisco = concat({from_hex("aa aa 03 00000c 010b"), config});
    const bytes bridged = concat({from_hex("aa aa 03 0080c2 000e"), config});
    auto frame = [](const bytes& payload) {
        return frames::ethernet({.destination = "01:80:c2:00:00:00", .type = static_cast<uint16_t>(payload.size())},
                                payload);
    };
    run_cases({
        {"LLC SAP 0x42", {frame(llc)}, {}, text},
        {"Cisco SNAP", {frame(cisco)}, {}, text},
        {"802.1 bridged SNAP", {frame(bridged)}, {}, text},
        {"MSTP with a version 3 length of 0",
         {frame(concat({from_hex("42 42 03"), mstp(3, 0, {})}))},
         {.verbose = 1},
         "STP 802.1s, Rapid STP (invalid)\n"},
    });
}

TEST(stp, every_cut_is_marked)
{
    control_test::expect_cuts_marked(stp_print, mstp(3, 96, concat({msti(1, 19), msti(2, 18)})), " [|stp]");
    control_test::expect_cuts_marked(stp_print, concat({mstp(4, 64, {}), spb(85)}), " [|stp]");
    control_test::expect_cuts_marked(stp_print, concat({bpdu(2, 2, 0x3c), {0}}), " [|stp]");
}
