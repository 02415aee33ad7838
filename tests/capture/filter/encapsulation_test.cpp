#include "tests/capture/filter/filter_fixture.h"
#include "tests/support/frames.h"

#include <string>
#include <vector>

using namespace filter_test;

namespace
{

using frames::bytes;

bytes udp_ipv4(uint16_t port = 53, const bytes& payload = bytes(8, 0))
{
    frames::udp_fields udp;
    udp.destination_port = port;
    return frames::ipv4({}, frames::udp(udp, payload));
}

bytes udp_ipv6(uint16_t port, const bytes& payload)
{
    frames::udp_fields udp;
    udp.destination_port = port;
    return frames::ipv6({}, frames::udp(udp, payload));
}

bytes ethernet(std::vector<frames::vlan_tag> tags, uint16_t type, const bytes& payload)
{
    frames::ethernet_fields fields;
    fields.vlans = std::move(tags);
    fields.type = type;
    return frames::ethernet(fields, payload);
}

bytes ip_in_tags(std::vector<frames::vlan_tag> tags)
{
    return ethernet(std::move(tags), 0x0800, udp_ipv4());
}

frames::vlan_tag tag(uint16_t tci, uint16_t tpid = 0x8100)
{
    return {tpid, tci};
}

// A frame as the capture delivers it: the kernel may have taken the outer tag
// out of the bytes into the ancillary data.
struct sample {
    const char* what;
    bytes frame;
    vlan_aux_data aux;
};

vlan_aux_data no_tag()
{
    return {};
}

vlan_aux_data tag_in_aux(uint16_t tci)
{
    vlan_aux_data aux = {};
    aux.tag_present = 1;
    aux.tag = tci & 0x0fff;
    return aux;
}

uint32_t run_with_aux(const compiled& c, const sample& s)
{
    return bpf_run_with_aux(c.program.instructions, s.frame.data(), static_cast<uint32_t>(s.frame.size()),
                            static_cast<uint32_t>(s.frame.size()), &s.aux);
}

void kernel_reads_vlan_aux(pcap_t* handle)
{
    handle->codegen_flags = PCAP_CODEGEN_VLAN_AUX;
}

// Geneve: version 0, options length in 4-byte words, protocol type, VNI.
bytes geneve(uint16_t protocol, uint32_t vni, const bytes& inner, uint8_t option_words = 0)
{
    bytes header = {option_words, 0, uint8_t(protocol >> 8), uint8_t(protocol), uint8_t(vni >> 16), uint8_t(vni >> 8),
                    uint8_t(vni), 0};
    return header + bytes(option_words * 4u, 0xee) + inner;
}

bytes inner_ethernet(const std::string& destination, uint16_t type, const bytes& payload)
{
    frames::ethernet_fields fields;
    fields.destination = destination;
    fields.type = type;
    return frames::ethernet(fields, payload);
}

} // namespace

TEST(FilterEncapsulation, VlanInThePacketMovesLaterOffsets)
{
    EXPECT_EQ(compile_text("vlan 100 and ip"),
              "(000) ldh      [12]\n(001) jeq      #0x8100          jt 6\tjf 2\n(002) ldh      [12]\n"
              "(003) jeq      #0x88a8          jt 6\tjf 4\n(004) ldh      [12]\n"
              "(005) jeq      #0x9100          jt 6\tjf 12\n(006) ldh      [14]\n(007) and      #0xfff\n"
              "(008) jeq      #0x64            jt 9\tjf 12\n(009) ldh      [16]\n"
              "(010) jeq      #0x800           jt 11\tjf 12\n(011) ret      #262144\n(012) ret      #0\n");
    expect_verdicts({
        {"tagged IPv4", "vlan 100 and ip", DLT_EN10MB, ip_in_tags({tag(0x2064)}), true},
        {"priority bits are not the identifier", "vlan 100", DLT_EN10MB, ip_in_tags({tag(0xe064)}), true},
        {"other identifier", "vlan 100 and ip", DLT_EN10MB, ip_in_tags({tag(200)}), false},
        {"service tag", "vlan 100", DLT_EN10MB, ip_in_tags({tag(100, 0x88a8)}), true},
        {"old stacking tag", "vlan", DLT_EN10MB, ip_in_tags({tag(100, 0x9100)}), true},
        {"untagged", "vlan", DLT_EN10MB, ip_in_tags({}), false},
        {"inner identifier 8 bytes in", "vlan and vlan 100 and ip", DLT_EN10MB, ip_in_tags({tag(5, 0x88a8), tag(100)}),
         true},
        {"outer identifier is not the inner", "vlan and vlan 100", DLT_EN10MB, ip_in_tags({tag(100, 0x88a8)}), false},
        // The second test looks behind the first tag whatever 'or' says.
        {"second alternative reads the inner tag", "vlan 10 or vlan 20", DLT_EN10MB, ip_in_tags({tag(20)}), false},
        {"second alternative matches an inner tag", "vlan 10 or vlan 20", DLT_EN10MB, ip_in_tags({tag(30), tag(20)}),
         true},
        {"ip after vlan reads behind a tag", "vlan or ip", DLT_EN10MB, ip_in_tags({}), false},
        {"802.11 with a tag", "vlan 7 and ip", DLT_IEEE802_11,
         bytes{0x08, 0, 0, 0} + bytes(20, 0) + bytes{0xaa, 0xaa, 0x03, 0, 0, 0, 0x81, 0x00, 0x00, 0x07, 0x08, 0x00} +
             udp_ipv4(),
         true},
    });
}

// The first 'vlan' on Ethernet, when the kernel can report removed tags,
// matches a tag in the ancillary data and one still in the bytes alike.
TEST(FilterEncapsulation, VlanAncillaryFormAgreesOptimizedAndNot)
{
    const std::vector<sample> samples = {
        {"tag 100 in the bytes", ip_in_tags({tag(0x2064)}), no_tag()},
        {"tag 100 in the aux data", ip_in_tags({}), tag_in_aux(0x2064)},
        {"tag 200 in the aux data", ip_in_tags({}), tag_in_aux(200)},
        {"tag 200 in the bytes", ip_in_tags({tag(200)}), no_tag()},
        {"untagged", ip_in_tags({}), no_tag()},
        {"two tags in the bytes", ip_in_tags({tag(5, 0x88a8), tag(100)}), no_tag()},
        {"outer tag in the aux data, inner in the bytes", ip_in_tags({tag(100)}), tag_in_aux(5)},
        {"tag 100 in the aux data over ARP", ethernet({}, 0x0806, bytes(28, 0)), tag_in_aux(100)},
    };
    struct row {
        const char* expression;
        std::vector<bool> matches; // one per sample
    };
    const row rows[] = {
        {"vlan 100 and ip", {true, true, false, false, false, false, false, false}},
        {"vlan and ip", {true, true, true, true, false, false, false, false}},
        {"vlan 100", {true, true, false, false, false, false, false, true}},
        {"vlan and vlan 100 and ip", {false, false, false, false, false, true, true, false}},
        {"not vlan", {false, false, false, false, true, false, false, false}},
    };
    for (const row& r : rows) {
        compiled plain;
        compiled optimized;
        compile_into(plain, r.expression, DLT_EN10MB, SNAPLEN, 0, kernel_reads_vlan_aux);
        compile_into(optimized, r.expression, DLT_EN10MB, SNAPLEN, 1, kernel_reads_vlan_aux);
        ASSERT_EQ(plain.status, 0) << plain.error;
        ASSERT_EQ(optimized.status, 0) << optimized.error;
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(run_with_aux(plain, samples[i]) != 0, r.matches[i])
                << r.expression << ": " << samples[i].what << "\n"
                << plain.text();
            EXPECT_EQ(run_with_aux(optimized, samples[i]) != 0, r.matches[i])
                << r.expression << " optimized: " << samples[i].what << "\n"
                << optimized.text();
        }
    }
}

TEST(FilterEncapsulation, VlanAncillaryFormProgram)
{
    compiled c;
    compile_into(c, "vlan 100 and ip", DLT_EN10MB, SNAPLEN, 0, kernel_reads_vlan_aux);
    ASSERT_EQ(c.status, 0);
    // Offsets start at 0 and grow by 4 only on the in-packet path; the
    // identifier comes from the ancillary data when the tag is there.
    EXPECT_EQ(c.text(), "(000) ld       #0x0\n(001) st       M[0]\n(002) st       M[1]\n(003) ldb      [vlanp]\n"
                        "(004) jeq      #0x1             jt 17\tjf 5\n(005) ld       M[0]\n(006) add      #4\n"
                        "(007) st       M[0]\n(008) ld       M[1]\n(009) add      #4\n(010) st       M[1]\n"
                        "(011) ldh      [12]\n(012) jeq      #0x8100          jt 17\tjf 13\n(013) ldh      [12]\n"
                        "(014) jeq      #0x88a8          jt 17\tjf 15\n(015) ldh      [12]\n"
                        "(016) jeq      #0x9100          jt 17\tjf 28\n(017) ldb      [vlanp]\n"
                        "(018) jeq      #0x1             jt 19\tjf 21\n(019) ldb      [vlan_tci]\n"
                        "(020) ja       22\n(021) ldh      [14]\n(022) and      #0xfff\n"
                        "(023) jeq      #0x64            jt 24\tjf 28\n(024) ldx      M[1]\n"
                        "(025) ldh      [x + 12]\n(026) jeq      #0x800           jt 27\tjf 28\n"
                        "(027) ret      #262144\n(028) ret      #0\n");

    // Only the first tag can have been removed, and only at the outermost
    // Ethernet header.
    auto ancillary_loads = [](const char* expression) {
        compiled c;
        compile_into(c, expression, DLT_EN10MB, SNAPLEN, 0, kernel_reads_vlan_aux);
        std::string text = c.text();
        size_t count = 0;
        for (size_t at = text.find("vlanp"); at != std::string::npos; at = text.find("vlanp", at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(ancillary_loads("vlan and vlan"), 1u);
    EXPECT_EQ(ancillary_loads("geneve and vlan"), 0u);
}

TEST(FilterEncapsulation, MplsLabelsStack)
{
    auto label = [](uint32_t value, bool bottom) {
        uint32_t word = value << 12 | (bottom ? 0x100 : 0) | 64;
        return bytes{uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
    };
    bytes two_labels = ethernet({}, 0x8847, label(20, false) + label(5, true) + udp_ipv4());
    bytes first_is_bottom = ethernet({}, 0x8847, label(20, true) + label(5, true) + udp_ipv4());
    bytes one_label = ethernet({}, 0x8847, label(5, true) + udp_ipv4());
    bytes ppp_mpls = bytes{0xff, 0x03, 0x02, 0x81} + label(77, true) + udp_ipv4();
    bytes hdlc_mpls = bytes{0x0f, 0x00, 0x88, 0x47} + label(77, true) + udp_ipv4();
    expect_verdicts({
        {"second label 5", "mpls and mpls 5 and ip", DLT_EN10MB, two_labels, true},
        {"first label at the bottom", "mpls and mpls 5 and ip", DLT_EN10MB, first_is_bottom, false},
        {"label 5", "mpls 5", DLT_EN10MB, one_label, true},
        {"label 20 is the first", "mpls 20 and mpls 5", DLT_EN10MB, two_labels, true},
        {"IPv4 behind one label", "mpls and ip", DLT_EN10MB, one_label, true},
        {"not IPv6", "mpls and ip6", DLT_EN10MB, one_label, false},
        {"PPP", "mpls 77 and ip", DLT_PPP, ppp_mpls, true},
        {"Cisco HDLC", "mpls 77", DLT_C_HDLC, hdlc_mpls, true},
        {"largest label", "mpls 1048575", DLT_EN10MB, ethernet({}, 0x8847, label(0xfffff, true)), true},
    });
}

TEST(FilterEncapsulation, PppoeSessionCarriesPpp)
{
    auto session = [](uint16_t id, uint16_t protocol, const bytes& payload) {
        bytes pppoe = {0x11,
                       0x00,
                       uint8_t(id >> 8),
                       uint8_t(id),
                       uint8_t((payload.size() + 2) >> 8),
                       uint8_t(payload.size() + 2),
                       uint8_t(protocol >> 8),
                       uint8_t(protocol)};
        return ethernet({}, 0x8864, pppoe + payload);
    };
    bytes discovery = ethernet({}, 0x8863, bytes{0x11, 0x09, 0, 0, 0, 0});
    expect_verdicts({
        {"session and IPv4", "pppoes 0x1234 and ip", DLT_EN10MB, session(0x1234, 0x0021, udp_ipv4()), true},
        {"other session", "pppoes 0x1234 and ip", DLT_EN10MB, session(0x1235, 0x0021, udp_ipv4()), false},
        {"IPv6 in the session", "pppoes and ip", DLT_EN10MB, session(1, 0x0057, udp_ipv4()), false},
        {"UDP in the session", "pppoes and udp", DLT_EN10MB, session(1, 0x0021, udp_ipv4()), true},
        {"session behind a tag", "vlan and pppoes 7 and ip", DLT_EN10MB,
         ethernet({tag(3)}, 0x8864, bytes{0x11, 0x00, 0x00, 0x07, 0x00, 0x1e, 0x00, 0x21} + udp_ipv4()), true},
        {"discovery", "pppoed", DLT_EN10MB, discovery, true},
        {"discovery is no session", "pppoes", DLT_EN10MB, discovery, false},
    });
}

// Behind a header of run-time length the PPP offsets share the payload's
// register, which the header-length code fills; the fixture's kernel check
// refuses a program that reads a register nothing stored.
TEST(FilterEncapsulation, PppoeBehindAVariableHeader)
{
    compiled c;
    compile_into(c, "pppoes or ip", DLT_PFLOG);
    ASSERT_EQ(c.status, 0) << c.error;
    EXPECT_NE(c.text().find("st       M[0]"), std::string::npos) << c.text();
}

TEST(FilterEncapsulation, GeneveTunnels)
{
    bytes inner_ip = inner_ethernet("02:00:00:00:00:09", 0x0800, udp_ipv4(99));
    bytes over_v4 = ethernet({}, 0x0800, udp_ipv4(6081, geneve(0x6558, 42, inner_ip)));
    bytes with_options = ethernet({}, 0x0800, udp_ipv4(6081, geneve(0x6558, 42, inner_ip, 2)));
    bytes carries_ipv4 = ethernet({}, 0x0800, udp_ipv4(6081, geneve(0x0800, 42, udp_ipv4(99))));
    bytes over_v6 = ethernet({}, 0x86dd, udp_ipv6(6081, geneve(0x6558, 42, inner_ip)));
    bytes other_port = ethernet({}, 0x0800, udp_ipv4(6082, geneve(0x6558, 42, inner_ip)));
    expect_verdicts({
        {"inner Ethernet address", "geneve and ether host 02:00:00:00:00:09", DLT_EN10MB, over_v4, true},
        {"options move the inner frame", "geneve and ether dst 02:00:00:00:00:09", DLT_EN10MB, with_options, true},
        {"other inner address", "geneve and ether host 02:00:00:00:00:0a", DLT_EN10MB, over_v4, false},
        {"inner link tests need an inner frame", "geneve and ether host 02:00:00:00:00:09", DLT_EN10MB, carries_ipv4,
         false},
        {"VNI", "geneve 42 and ip", DLT_EN10MB, over_v4, true},
        {"other VNI", "geneve 43", DLT_EN10MB, over_v4, false},
        {"IPv4 carried directly", "geneve and ip", DLT_EN10MB, carries_ipv4, true},
        {"UDP inside", "geneve and udp", DLT_EN10MB, with_options, true},
        {"over IPv6", "geneve 42 and ether dst 02:00:00:00:00:09", DLT_EN10MB, over_v6, true},
        {"not the Geneve port", "geneve", DLT_EN10MB, other_port, false},
        {"largest VNI", "geneve 16777215", DLT_EN10MB,
         ethernet({}, 0x0800, udp_ipv4(6081, geneve(0x6558, 0xffffff, inner_ip))), true},
    });

    // The run-time offsets are never handed to the optimizer.
    EXPECT_EQ(compile_text("geneve and ip"), [] {
        compiled c;
        compile_into(c, "geneve and ip", DLT_EN10MB, SNAPLEN, 1);
        return c.text();
    }());
}

TEST(FilterEncapsulation, Refusals)
{
    struct row {
        const char* expression;
        int link_type;
        const char* message;
    };
    const row rows[] = {
        {"vlan 4095", DLT_EN10MB, "compiled"},
        {"vlan 4096", DLT_EN10MB, "VLAN tag 4096 greater than maximum 4095"},
        {"mpls 1048576", DLT_EN10MB, "MPLS label 1048576 greater than maximum 1048575"},
        {"pppoes 65535", DLT_EN10MB, "compiled"},
        {"pppoes 65536", DLT_EN10MB, "PPPoE session number 65536 greater than maximum 65535"},
        {"geneve 16777216", DLT_EN10MB, "Geneve VNI 16777216 greater than maximum 16777215"},
        {"mpls and vlan", DLT_EN10MB, "no VLAN match after MPLS"},
        {"vlan", DLT_RAW, "no VLAN support for Raw IP"},
        {"vlan", DLT_PPI, "no VLAN support for Per-Packet Information"},
        {"mpls", DLT_RAW, "no MPLS support for Raw IP"},
        {"mpls and mpls", DLT_PPP, "compiled"},
    };
    for (const row& r : rows)
        EXPECT_EQ(compile_error(r.expression, r.link_type), r.message) << r.expression;
}
