#include "tests/capture/filter/filter_fixture.h"
#include "tests/support/frames.h"

#include <string>
#include <vector>

using namespace filter_test;

namespace
{

using frames::bytes;

constexpr uint8_t LANE = 1;
constexpr uint8_t LLC = 2;

// SunATM pseudo-header: protocol type in the low nibble, VPI, VCI.
bytes sunatm(uint8_t type, uint8_t vpi, uint16_t vci, const bytes& payload = bytes(12, 0))
{
    return bytes{uint8_t(0x80 | type), vpi, uint8_t(vci >> 8), uint8_t(vci)} + payload;
}

// Q.2931: discriminator, call reference length and value, message type.
bytes signalling(uint8_t message_type)
{
    return bytes{0x09, 0x03, 0x00, 0x00, 0x01, message_type, 0x80, 0x00, 0x00};
}

bytes ipv4()
{
    return frames::ipv4({}, frames::udp({}, bytes(4, 0)));
}

const bytes snap_ipv4 = bytes{0xaa, 0xaa, 0x03, 0x00, 0x00, 0x00, 0x08, 0x00};

// LANE: the 2-byte LE header (0xff00 for control frames), then Ethernet.
bytes lane(uint16_t le_header, const std::string& destination)
{
    frames::ethernet_fields fields;
    fields.destination = destination;
    return bytes{uint8_t(le_header >> 8), uint8_t(le_header)} + frames::ethernet(fields, ipv4());
}

// MTP2: BSN, FSN, length indicator, SIO, then the routing label (DPC, OPC
// and SLS packed little-endian); high-speed links have a 16-bit length
// indicator, moving everything 3 bytes on.
bytes routing_label(uint32_t dpc, uint32_t opc, uint32_t sls)
{
    uint32_t label = dpc | opc << 14 | sls << 28;
    return bytes{uint8_t(label), uint8_t(label >> 8), uint8_t(label >> 16), uint8_t(label >> 24)};
}

bytes mtp2(uint8_t li, uint8_t sio = 0x83, const bytes& label = routing_label(1234, 567, 9))
{
    return bytes{0x80, 0x80, li, sio} + label + bytes(8, 0);
}

bytes mtp2_hsl(uint16_t li, uint8_t sio = 0x83, const bytes& label = routing_label(1234, 567, 9))
{
    return bytes{0x80, 0x00, 0x80, 0x00, uint8_t(li >> 8), uint8_t(li), sio} + label + bytes(8, 0);
}

} // namespace

TEST(FilterAtm, CircuitFieldsAndTypes)
{
    EXPECT_EQ(compile_text("vpi 0 and vci 5", DLT_SUNATM),
              "(000) ldb      [1]\n(001) jeq      #0x0             jt 2\tjf 5\n(002) ldh      [2]\n"
              "(003) jeq      #0x5             jt 4\tjf 5\n(004) ret      #262144\n(005) ret      #0\n");
    const int atm = DLT_SUNATM;
    expect_verdicts({
        {"VPI other than 5", "vpi != 5", atm, sunatm(LLC, 6, 40), true},
        {"VPI 5 is not other than 5", "vpi != 5", atm, sunatm(LLC, 5, 40), false},
        {"VCI above 31", "vci > 31", atm, sunatm(LLC, 0, 32), true},
        {"VCI 31 is not above", "vci > 31", atm, sunatm(LLC, 0, 31), false},
        {"VCI at most 10", "vci <= 10", atm, sunatm(LLC, 0, 10), true},
        {"VCI 11 is more", "vci <= 10", atm, sunatm(LLC, 0, 11), false},
        {"VCI below 300", "vci < 300", atm, sunatm(LLC, 0, 299), true},
        {"VPI list", "vpi (1 or 2)", atm, sunatm(LLC, 2, 40), true},
        {"VPI outside the list", "vpi (1 or 2)", atm, sunatm(LLC, 3, 40), false},
        {"metasignalling", "metac", atm, sunatm(LLC, 0, 1), true},
        {"broadcast signalling", "bcc", atm, sunatm(LLC, 0, 2), true},
        {"segment OAM F4", "oamf4sc", atm, sunatm(LLC, 0, 3), true},
        {"end-to-end OAM F4", "oamf4ec", atm, sunatm(LLC, 0, 4), true},
        {"signalling", "sc", atm, sunatm(LLC, 0, 5), true},
        {"signalling needs VPI 0", "sc", atm, sunatm(LLC, 1, 5), false},
        {"ILMI", "ilmic", atm, sunatm(LLC, 0, 16), true},
        {"OAM segment", "oam", atm, sunatm(LLC, 0, 3), true},
        {"OAM end-to-end", "oamf4", atm, sunatm(LLC, 0, 4), true},
        {"OAM is not signalling", "oam", atm, sunatm(LLC, 0, 5), false},
        {"LLC-multiplexed IPv4", "ip", atm, sunatm(LLC, 0, 40, snap_ipv4 + ipv4()), true},
        {"LANE is not LLC-multiplexed", "ip", atm, sunatm(LANE, 0, 40, snap_ipv4 + ipv4()), false},
        {"llc", "llc", atm, sunatm(LLC, 0, 40, snap_ipv4 + ipv4()), true},
    });
}

TEST(FilterAtm, SignallingMessages)
{
    const int atm = DLT_SUNATM;
    expect_verdicts({
        {"SETUP on the signalling circuit", "connectmsg", atm, sunatm(LLC, 0, 5, signalling(0x05)), true},
        {"CONNECT ACKNOWLEDGE", "connectmsg", atm, sunatm(LLC, 0, 5, signalling(0x0f)), true},
        {"RELEASE COMPLETE", "connectmsg", atm, sunatm(LLC, 0, 5, signalling(0x5a)), true},
        {"STATUS is no connection message", "connectmsg", atm, sunatm(LLC, 0, 5, signalling(0x7d)), false},
        {"SETUP on the metasignalling circuit", "connectmsg", atm, sunatm(LLC, 0, 1, signalling(0x05)), false},
        {"metasignalling SETUP", "metaconnect", atm, sunatm(LLC, 0, 1, signalling(0x05)), true},
        {"metasignalling has no CONNECT ACKNOWLEDGE", "metaconnect", atm, sunatm(LLC, 0, 1, signalling(0x0f)), false},
    });
    // The message types are tested last-joined first.
    EXPECT_EQ(compile_text("metaconnect", atm),
              "(000) ldb      [1]\n(001) jeq      #0x0             jt 2\tjf 15\n(002) ldh      [2]\n"
              "(003) jeq      #0x1             jt 4\tjf 15\n(004) ldb      [9]\n"
              "(005) jeq      #0x5a            jt 14\tjf 6\n(006) ldb      [9]\n"
              "(007) jeq      #0x4d            jt 14\tjf 8\n(008) ldb      [9]\n"
              "(009) jeq      #0x7             jt 14\tjf 10\n(010) ldb      [9]\n"
              "(011) jeq      #0x5             jt 14\tjf 12\n(012) ldb      [9]\n"
              "(013) jeq      #0x2             jt 14\tjf 15\n(014) ret      #262144\n(015) ret      #0\n");
}

TEST(FilterAtm, LaneAddressesTheCarriedEthernetFrame)
{
    const int atm = DLT_SUNATM;
    const char* host = "lane and ether host 02:00:00:00:00:09";
    expect_verdicts({
        {"LANE frame to the host", host, atm, sunatm(LANE, 0, 40, lane(0x0001, "02:00:00:00:00:09")), true},
        {"LANE frame to another host", host, atm, sunatm(LANE, 0, 40, lane(0x0001, "02:00:00:00:00:0a")), false},
        {"LE control frame", host, atm, sunatm(LANE, 0, 40, lane(0xff00, "02:00:00:00:00:09")), false},
        {"not LANE", host, atm, sunatm(LLC, 0, 40, lane(0x0001, "02:00:00:00:00:09")), false},
        {"IPv4 in the LANE frame", "lane and ip", atm, sunatm(LANE, 0, 40, lane(0x0001, "02:00:00:00:00:09")), true},
        {"broadcast in the LANE frame", "lane and broadcast", atm,
         sunatm(LANE, 0, 40, lane(0x0001, "ff:ff:ff:ff:ff:ff")), true},
        // The pseudo-header stays where it is after the link header moved.
        {"circuit after lane", "lane and vpi 7 and vci 40", atm, sunatm(LANE, 7, 40, lane(0x0001, "02:00:00:00:00:09")),
         true},
        {"other circuit after lane", "lane and vpi 7", atm, sunatm(LANE, 8, 40, lane(0x0001, "02:00:00:00:00:09")),
         false},
    });
}

TEST(FilterAtm, Refusals)
{
    expect_link_errors({
        {"vpi 0", DLT_EN10MB, "'vpi' supported only on raw ATM"},
        {"vci 5", DLT_EN10MB, "'vci' supported only on raw ATM"},
        {"metac", DLT_EN10MB, "'metac' supported only on raw ATM"},
        {"bcc", DLT_EN10MB, "'bcc' supported only on raw ATM"},
        {"oamf4sc", DLT_EN10MB, "'oam4sc' supported only on raw ATM"},
        {"oamf4ec", DLT_EN10MB, "'oam4ec' supported only on raw ATM"},
        {"sc", DLT_EN10MB, "'sc' supported only on raw ATM"},
        {"ilmic", DLT_EN10MB, "'ilmic' supported only on raw ATM"},
        {"lane", DLT_ATM_RFC1483, "'lane' supported only on raw ATM"},
        {"oam", DLT_EN10MB, "'oam' supported only on raw ATM"},
        {"oamf4", DLT_EN10MB, "'oamf4' supported only on raw ATM"},
        {"connectmsg", DLT_EN10MB, "'connectmsg' supported only on raw ATM"},
        {"metaconnect", DLT_EN10MB, "'metaconnect' supported only on raw ATM"},
    });
}

TEST(FilterSs7, SignalUnitTypes)
{
    expect_verdicts({
        {"fill-in", "fisu", DLT_MTP2, mtp2(0), true},
        {"spare bits are not the length", "fisu", DLT_MTP2, mtp2(0xc0), true},
        {"status is no fill-in", "fisu", DLT_MTP2, mtp2(1), false},
        {"status length 1", "lssu", DLT_MTP2, mtp2(1), true},
        {"status length 2", "lssu", DLT_MTP2, mtp2(2), true},
        {"length 0 is no status", "lssu", DLT_MTP2, mtp2(0), false},
        {"length 3 is no status", "lssu", DLT_MTP2, mtp2(3), false},
        {"message", "msu", DLT_MTP2, mtp2(3), true},
        {"longest length", "msu", DLT_MTP2, mtp2(63), true},
        {"length 2 is no message", "msu", DLT_MTP2, mtp2(2), false},
        {"behind the pseudo-header", "msu", DLT_MTP2_WITH_PHDR, bytes(4, 0) + mtp2(20), true},
        {"in an ERF record", "lssu", DLT_ERF, bytes(20, 0) + mtp2(2), true},
        {"high-speed fill-in", "hfisu", DLT_MTP2, mtp2_hsl(0x007f), true},
        {"high-speed status", "hlssu", DLT_MTP2, mtp2_hsl(0x0100), true},
        {"high-speed status upper bound", "hlssu", DLT_MTP2, mtp2_hsl(0x0180), false},
        {"high-speed message", "hmsu", DLT_MTP2, mtp2_hsl(0x0180), true},
    });
}

TEST(FilterSs7, RoutingLabelFields)
{
    expect_verdicts({
        {"service indicator", "sio 0x83", DLT_MTP2, mtp2(20), true},
        {"destination point code", "dpc 1234", DLT_MTP2, mtp2(20), true},
        {"origin point code", "opc 567", DLT_MTP2, mtp2(20), true},
        {"signalling link selection", "sls 9", DLT_MTP2, mtp2(20), true},
        {"another origin", "opc 568", DLT_MTP2, mtp2(20), false},
        {"inequality", "dpc != 1234", DLT_MTP2, mtp2(20), false},
        {"largest point codes", "dpc 16383 and opc 16383 and sls 15", DLT_MTP2,
         mtp2(20, 0x83, routing_label(16383, 16383, 15)), true},
        {"point codes do not overlap", "dpc 0 and opc 16383", DLT_MTP2, mtp2(20, 0x83, routing_label(0, 16383, 0)),
         true},
        {"list of values", "sls (1 or 9)", DLT_MTP2, mtp2(20), true},
        {"high-speed label", "hsio 0x83 and hdpc 1234 and hopc 567 and hsls 9", DLT_MTP2, mtp2_hsl(20), true},
        {"in an ERF record", "dpc 1234", DLT_ERF, bytes(20, 0) + mtp2(20), true},
    });
    EXPECT_EQ(compile_text("sls 5", DLT_MTP2), "(000) ldb      [7]\n(001) and      #0xf0\n"
                                               "(002) jeq      #0x50            jt 3\tjf 4\n"
                                               "(003) ret      #262144\n(004) ret      #0\n");
    EXPECT_EQ(compile_text("hsls 5", DLT_MTP2), "(000) ldb      [10]\n(001) and      #0xf0\n"
                                                "(002) jeq      #0x50            jt 3\tjf 4\n"
                                                "(003) ret      #262144\n(004) ret      #0\n");
}

TEST(FilterSs7, Refusals)
{
    expect_link_errors({
        {"fisu", DLT_EN10MB, "'fisu' supported only on MTP2"},
        {"lssu", DLT_MTP3, "'lssu' supported only on MTP2"},
        {"msu", DLT_EN10MB, "'msu' supported only on MTP2"},
        {"hfisu", DLT_EN10MB, "'hfisu' supported only on MTP2_HSL"},
        {"hlssu", DLT_EN10MB, "'hlssu' supported only on MTP2_HSL"},
        {"hmsu", DLT_EN10MB, "'hmsu' supported only on MTP2_HSL"},
        {"sio 1", DLT_MTP3, "'sio' supported only on SS7"},
        {"opc 1", DLT_EN10MB, "'opc' supported only on SS7"},
        {"hdpc 1", DLT_EN10MB, "'dpc' supported only on SS7"},
        {"hsls 1", DLT_EN10MB, "'sls' supported only on SS7"},
        {"opc 16383", DLT_MTP2, "compiled"},
        {"opc 16384", DLT_MTP2, "opc value 16384 too big; max value = 16383"},
        {"hdpc 16384", DLT_MTP2, "dpc value 16384 too big; max value = 16383"},
        {"sio 256", DLT_MTP2, "sio value 256 too big; max value = 255"},
        {"sls 16", DLT_ERF, "sls value 16 too big; max value = 15"},
    });
}
