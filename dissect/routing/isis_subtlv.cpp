// IS-IS capability sub-TLVs: segment-routing capabilities of the router
// capability TLV, and the shortest path bridging sub-TLVs of the
// multi-topology and port capability TLVs.
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"
#include "dissect/routing/osi_internal.h"

namespace
{

constexpr value_name isis_router_cap_subtlv_names[] = {
    {2, "SR-Capabilities"},
    {0, nullptr},
};

constexpr value_name isis_sr_cap_flag_names[] = {
    {0x80, "ipv4"},
    {0x40, "ipv6"},
    {0, nullptr},
};

constexpr value_name isis_mt_cap_subtlv_names[] = {
    {1, "SPB Instance"},
    {3, "SPBM Service Identifier and Unicast Address"},
    {0, nullptr},
};

constexpr value_name isis_port_cap_subtlv_names[] = {
    {4, "SPB MCID"},
    {5, "SPB Digest"},
    {6, "SPB BVID"},
    {0, nullptr},
};

constexpr uint32_t sr_capabilities_fixed = 4;

void sr_capabilities_print(dissect_context* ctx, pdu_span descriptors)
{
    // Flags and range are the fixed part; without them there are no descriptors.
    const uint8_t* v = descriptors.take(ctx, sr_capabilities_fixed);
    if (v == nullptr) {
        print_invalid_marker(ctx);
        return;
    }
    ctx->print(ctx, ", Flags [%s], Range %u", flag_names_string(isis_sr_cap_flag_names, "None", v[0]),
               load_be_u24(v + 1));
    while (descriptors.left > 4) {
        const uint8_t* header = descriptors.take(ctx, 2);
        const uint8_t type = header[0];
        const uint8_t n = header[1];
        const uint8_t* d = descriptors.take(ctx, n);
        if (d == nullptr)
            break;
        if (type == 1 && n == 3)
            ctx->print(ctx, ", SID value %u", load_be_u24(d));
        else if (type == 1 && n == 4)
            ctx->print(ctx, ", SID value %u", load_be_u32(d));
        else if (type == 1)
            ctx->print(ctx, ", Unknown SID length%u", n);
        else
            print_unknown_data(ctx, d, "\n\t\t  ", n);
    }
}

bool too_short(dissect_context* ctx)
{
    ctx->print(ctx, " (too short)");
    return true;
}

// The printers below get a value captured whole, so a field its length
// leaves out makes it too short, never cut. True when the TLV ends here.
bool spb_instance_print(dissect_context* ctx, pdu_span value)
{
    constexpr uint32_t fixed = 19;
    constexpr uint32_t tree_size = 8;
    const uint8_t* v = value.take(ctx, fixed);
    if (v == nullptr)
        return too_short(ctx);
    ctx->print(ctx, "\n\t        CIST Root-ID: %08x", load_be_u32(v));
    ctx->print(ctx, " %08x", load_be_u32(v + 4));
    ctx->print(ctx, ", Path Cost: %08x", load_be_u32(v + 8));
    ctx->print(ctx, ", Prio: %u", load_be_u16(v + 12));
    const uint16_t high = load_be_u16(v + 14);
    ctx->print(ctx, "\n\t        RES: %u", high >> 5);
    ctx->print(ctx, ", V: %u", (high >> 4) & 1u);
    ctx->print(ctx, ", SPSource-ID: %u", load_be_u32(v + 14) & 0xfffffu);
    const uint8_t trees = v[18];
    ctx->print(ctx, ", No of Trees: %x", trees);
    for (uint32_t i = 0; i < trees; ++i) {
        const uint8_t* tree = value.take(ctx, tree_size);
        if (tree == nullptr)
            return too_short(ctx);
        const uint8_t flags = tree[0];
        ctx->print(ctx, "\n\t         U:%u, M:%u, A:%u, RES:%u", flags >> 7, (flags >> 6) & 1u, (flags >> 5) & 1u,
                   flags & 0x1fu);
        ctx->print(ctx, ", ECT: %08x", load_be_u32(tree + 1));
        const uint32_t vids = load_be_u24(tree + 5);
        ctx->print(ctx, ", BVID: %u, SPVID: %u", vids >> 12, vids & 0xfffu);
    }
    return false;
}

bool spbm_service_print(dissect_context* ctx, pdu_span value)
{
    constexpr uint32_t fixed = 8;
    const uint8_t* v = value.take(ctx, fixed);
    if (v == nullptr)
        return too_short(ctx);
    ctx->print(ctx, "\n\t        BMAC: %08x", load_be_u32(v));
    ctx->print(ctx, "%04x", load_be_u16(v + 4));
    const uint16_t vid = load_be_u16(v + 6);
    ctx->print(ctx, ", RES: %u, VID: %u", vid >> 12, vid & 0xfffu);
    uint32_t entry;
    while (value.read_be_u32(ctx, &entry))
        ctx->print(ctx, "\n\t        T: %u, R: %u, RES: %u, ISID: %u", entry >> 31, (entry >> 30) & 1u,
                   (entry >> 24) & 0x3fu, entry & 0xffffffu);
    return false;
}

// An MCID of 51 bytes, taken whole.
void spb_mcid_print(dissect_context* ctx, const uint8_t* p)
{
    ctx->print(ctx, "ID: %u, Name: ", p[0]);
    print_packet_padded_text(ctx, p + 1, 32);
    ctx->print(ctx, "\n\t              Lvl: %u", load_be_u16(p + 33));
    ctx->print(ctx, ", Digest: ");
    for (int i = 0; i < 16; ++i)
        ctx->print(ctx, "%.2x ", p[35 + i]);
}

bool spb_mcid_subtlv_print(dissect_context* ctx, pdu_span value)
{
    constexpr uint32_t mcid_size = 51;
    const uint8_t* v = value.take(ctx, 2 * mcid_size);
    if (v == nullptr)
        return too_short(ctx);
    ctx->print(ctx, "\n\t         MCID: ");
    spb_mcid_print(ctx, v);
    ctx->print(ctx, "\n\t         AUX-MCID: ");
    spb_mcid_print(ctx, v + mcid_size);
    return false;
}

bool spb_digest_print(dissect_context* ctx, pdu_span value)
{
    const uint8_t* v = value.take(ctx, 33);
    if (v == nullptr)
        return too_short(ctx);
    const uint8_t b = v[0];
    ctx->print(ctx, "\n\t        RES: %u V: %u A: %u D: %u", b >> 5, (b >> 4) & 1u, (b >> 2) & 3u, b & 3u);
    ctx->print(ctx, "\n\t         Digest: ");
    for (uint32_t word = 0; word < 8; ++word) {
        ctx->print(ctx, "%08x ", load_be_u32(v + 1 + 4 * word));
        if (word == 3)
            ctx->print(ctx, "\n\t                 ");
    }
    return false;
}

bool spb_bvid_print(dissect_context* ctx, pdu_span value)
{
    while (value.left > 0) {
        uint32_t ect;
        if (!value.read_be_u32(ctx, &ect))
            return too_short(ctx);
        ctx->print(ctx, "\n\t           ECT: %08x", ect);
        uint16_t bvid;
        if (!value.read_be_u16(ctx, &bvid))
            return too_short(ctx);
        ctx->print(ctx, " BVID: %u, U:%01x M:%01x ", bvid >> 4, (bvid >> 3) & 1u, (bvid >> 2) & 1u);
    }
    return false;
}

using spb_subtlv_printer = bool (*)(dissect_context* ctx, pdu_span value);

struct spb_subtlv_row {
    uint8_t type;
    spb_subtlv_printer print;
};

constexpr spb_subtlv_row mt_cap_printers[] = {{1, spb_instance_print}, {3, spbm_service_print}, {0, nullptr}};
constexpr spb_subtlv_row port_cap_printers[] = {
    {4, spb_mcid_subtlv_print}, {5, spb_digest_print}, {6, spb_bvid_print}, {0, nullptr}};

// The SPB sub-TLV areas share one walk; they differ in the names, the indent
// of the header line and the printers.
// A value that runs past the TLV ends the TLV; one the capture cuts answers
// false, and the TLV walk marks it.
bool spb_subtlvs_print(dissect_context* ctx, pdu_span subtlvs, const value_name* names, const char* indent,
                       const spb_subtlv_row* printers)
{
    while (subtlvs.left >= 3) {
        const uint8_t* header = subtlvs.take(ctx, 2);
        const uint8_t type = header[0];
        const uint8_t length = header[1];
        ctx->print(ctx, "%s%s subTLV #%u, length: %u", indent, value_name_string(names, "unknown", type), type, length);
        pdu_span value;
        if (!subtlvs.sub(length, &value)) {
            ctx->print(ctx, " (> containing TLV length)");
            return true;
        }
        if (!value.available(ctx, length))
            return false;
        for (const spb_subtlv_row* row = printers; row->print != nullptr; ++row)
            if (row->type == type && row->print(ctx, value))
                return true;
    }
    return true;
}

} // namespace

void isis_router_cap_subtlvs_print(dissect_context* ctx, pdu_span subtlvs)
{
    while (subtlvs.left >= 2) {
        const uint8_t* header = subtlvs.take(ctx, 2);
        const uint8_t type = header[0];
        const uint8_t n = header[1];
        ctx->print(ctx, "\n\t\t%s subTLV #%u, length: %u",
                   value_name_string(isis_router_cap_subtlv_names, "unknown", type), type, n);
        // A value past the TLV ends the list quietly; one the capture cuts
        // is shown.
        pdu_span value;
        if (!subtlvs.sub(n, &value) || !value.has_or_mark(ctx, n))
            return;
        if (type == 2)
            sr_capabilities_print(ctx, value);
        else
            print_unknown_data(ctx, value.p, "\n\t\t", value.left);
    }
}

bool isis_mt_cap_subtlvs_print(dissect_context* ctx, pdu_span subtlvs)
{
    return spb_subtlvs_print(ctx, subtlvs, isis_mt_cap_subtlv_names, "\n\t      ", mt_cap_printers);
}

bool isis_port_cap_subtlvs_print(dissect_context* ctx, pdu_span subtlvs)
{
    return spb_subtlvs_print(ctx, subtlvs, isis_port_cap_subtlv_names, "\n\t       ", port_cap_printers);
}
