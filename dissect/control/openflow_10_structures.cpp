// OpenFlow 1.0 structures that several messages carry: the flow match, the
// action list, the port description and the queue descriptions.
#include <cstdio>

#include "capture/registries/ethertypes.h"
#include "capture/registries/ip_protocols.h"
#include "dissect/control/openflow_internal.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

const value_name openflow_1_0_port_names[] = {
    {0xff00, "MAX"}, {0xfff8, "IN_PORT"},    {0xfff9, "TABLE"}, {0xfffa, "NORMAL"}, {0xfffb, "FLOOD"},
    {0xfffc, "ALL"}, {0xfffd, "CONTROLLER"}, {0xfffe, "LOCAL"}, {0xffff, "NONE"},   {0, nullptr},
};

const value_name openflow_1_0_queue_id_names[] = {
    {0xffffffff, "ALL"},
    {0, nullptr},
};

const value_name openflow_1_0_port_config_names[] = {
    {0x1, "PORT_DOWN"}, {0x2, "NO_STP"},  {0x4, "NO_RECV"},       {0x8, "NO_RECV_STP"},
    {0x10, "NO_FLOOD"}, {0x20, "NO_FWD"}, {0x40, "NO_PACKET_IN"}, {0, nullptr},
};

const value_name openflow_1_0_port_feature_names[] = {
    {0x1, "10MB_HD"}, {0x2, "10MB_FD"},      {0x4, "100MB_HD"}, {0x8, "100MB_FD"}, {0x10, "1GB_HD"},
    {0x20, "1GB_FD"}, {0x40, "10GB_FD"},     {0x80, "COPPER"},  {0x100, "FIBER"},  {0x200, "AUTONEG"},
    {0x400, "PAUSE"}, {0x800, "PAUSE_ASYM"}, {0, nullptr},
};

const value_name openflow_1_0_wildcard_names[] = {
    {0x1, "IN_PORT"},          {0x2, "DL_VLAN"},     {0x4, "DL_SRC"},  {0x8, "DL_DST"},
    {0x10, "DL_TYPE"},         {0x20, "NW_PROTO"},   {0x40, "TP_SRC"}, {0x80, "TP_DST"},
    {0x100000, "DL_VLAN_PCP"}, {0x200000, "NW_TOS"}, {0, nullptr},
};

namespace
{

constexpr value_name openflow_1_0_port_state_names[] = {
    {0x000, "STP_LISTEN"}, {0x100, "STP_LEARN"}, {0x200, "STP_FORWARD"}, {0x300, "STP_BLOCK"}, {0, nullptr},
};

constexpr value_name openflow_1_0_queue_property_names[] = {
    {0, "NONE"},
    {1, "MIN_RATE"},
    {0, nullptr},
};

constexpr value_name openflow_1_0_action_type_names[] = {
    {0, "OUTPUT"},      {1, "SET_VLAN_VID"}, {2, "SET_VLAN_PCP"}, {3, "STRIP_VLAN"}, {4, "SET_DL_SRC"},
    {5, "SET_DL_DST"},  {6, "SET_NW_SRC"},   {7, "SET_NW_DST"},   {8, "SET_NW_TOS"}, {9, "SET_TP_SRC"},
    {10, "SET_TP_DST"}, {11, "ENQUEUE"},     {0xffff, "VENDOR"},  {0, nullptr},
};

constexpr value_name openflow_1_0_bsn_action_subtype_names[] = {
    {1, "MIRROR"},
    {2, "SET_TUNNEL_DST"},
    {4, "CHECKSUM"},
    {0, nullptr},
};

constexpr value_name openflow_1_0_bsn_copy_stage_names[] = {
    {0, "INGRESS"},
    {1, "EGRESS"},
    {0, nullptr},
};

constexpr uint32_t wildcard_in_port = 0x1;
constexpr uint32_t wildcard_dl_vlan = 0x2;
constexpr uint32_t wildcard_dl_src = 0x4;
constexpr uint32_t wildcard_dl_dst = 0x8;
constexpr uint32_t wildcard_dl_type = 0x10;
constexpr uint32_t wildcard_nw_proto = 0x20;
constexpr uint32_t wildcard_tp_src = 0x40;
constexpr uint32_t wildcard_tp_dst = 0x80;
constexpr uint32_t wildcard_dl_vlan_pcp = 0x100000;
constexpr uint32_t wildcard_nw_tos = 0x200000;
constexpr uint32_t wildcard_all = 0x3fffff;

constexpr uint16_t port_controller = 0xfffd;
constexpr uint16_t action_vendor = 0xffff;
constexpr uint32_t action_minimum_length = 8;
constexpr uint32_t bsn_action_mirror = 1;

} // namespace

const char* openflow_1_0_vlan_vid_string(char (&buffer)[openflow_vlan_text_size], uint16_t vid)
{
    if (vid == 0xffff)
        return "NONE";
    snprintf(buffer, sizeof buffer, "%u%s", vid, vid == 0 || vid > 4094 ? " (bogus)" : "");
    return buffer;
}

const char* openflow_1_0_vlan_pcp_string(char (&buffer)[openflow_vlan_text_size], uint8_t pcp)
{
    snprintf(buffer, sizeof buffer, "%u%s", pcp, pcp > 7 ? " (bogus)" : "");
    return buffer;
}

void openflow_1_0_match_print(dissect_context* ctx, const char* prefix, pdu_span& s)
{
    pdu_span match;
    if (!s.sub(openflow_1_0_match_length, &match))
        return;
    // A wildcarded field is not read.
    char vlan_text[openflow_vlan_text_size];
    const uint32_t wildcards = load_be_u32(match.at(ctx, 0, 4));
    if (wildcards > wildcard_all)
        ctx->print(ctx, "%swildcards 0x%08x (bogus)", prefix, wildcards);
    if ((wildcards & wildcard_in_port) == 0)
        ctx->print(ctx, "%smatch in_port %s", prefix, openflow_1_0_port_string(load_be_u16(match.at(ctx, 4, 2))));
    if ((wildcards & wildcard_dl_src) == 0)
        ctx->print(ctx, "%smatch dl_src %s", prefix, etheraddr_string(ctx, match.at(ctx, 6, 6)));
    if ((wildcards & wildcard_dl_dst) == 0)
        ctx->print(ctx, "%smatch dl_dst %s", prefix, etheraddr_string(ctx, match.at(ctx, 12, 6)));
    if ((wildcards & wildcard_dl_vlan) == 0)
        ctx->print(ctx, "%smatch dl_vlan %s", prefix,
                   openflow_1_0_vlan_vid_string(vlan_text, load_be_u16(match.at(ctx, 18, 2))));
    if ((wildcards & wildcard_dl_vlan_pcp) == 0)
        ctx->print(ctx, "%smatch dl_vlan_pcp %s", prefix,
                   openflow_1_0_vlan_pcp_string(vlan_text, *match.at(ctx, 20, 1)));
    // Read wildcarded or not: they choose the names of the fields after them.
    const uint16_t dl_type = load_be_u16(match.at(ctx, 22, 2));
    const bool dl_type_matched = (wildcards & wildcard_dl_type) == 0;
    if (dl_type_matched)
        ctx->print(ctx, "%smatch dl_type 0x%04x", prefix, dl_type);
    if ((wildcards & wildcard_nw_tos) == 0)
        ctx->print(ctx, "%smatch nw_tos 0x%02x", prefix, *match.at(ctx, 24, 1));
    const uint8_t nw_proto = *match.at(ctx, 25, 1);
    const bool nw_proto_matched = (wildcards & wildcard_nw_proto) == 0;
    if (nw_proto_matched)
        ctx->print(ctx, "%smatch %s %u", prefix,
                   dl_type_matched && dl_type == ethertype_arp ? "arp_opcode" : "nw_proto", nw_proto);
    const uint32_t source_bits = (wildcards >> 8) & 0x3f;
    if (source_bits < 32)
        ctx->print(ctx, "%smatch nw_src %s/%u", prefix, ipaddr_string(ctx, match.at(ctx, 28, 4)), 32 - source_bits);
    const uint32_t destination_bits = (wildcards >> 14) & 0x3f;
    if (destination_bits < 32)
        ctx->print(ctx, "%smatch nw_dst %s/%u", prefix, ipaddr_string(ctx, match.at(ctx, 32, 4)),
                   32 - destination_bits);
    const bool icmp = dl_type_matched && dl_type == ethertype_ipv4 && nw_proto_matched && nw_proto == ip_protocol_icmp;
    if ((wildcards & wildcard_tp_src) == 0)
        ctx->print(ctx, "%smatch %s %u", prefix, icmp ? "icmp_type" : "tp_src", load_be_u16(match.at(ctx, 36, 2)));
    const uint16_t tp_dst = load_be_u16(match.at(ctx, 38, 2));
    if ((wildcards & wildcard_tp_dst) == 0)
        ctx->print(ctx, "%smatch %s %u", prefix, icmp ? "icmp_code" : "tp_dst", tp_dst);
}

void openflow_1_0_vendor_print(dissect_context* ctx, pdu_span data,
                               void (*bsn_print)(dissect_context* ctx, pdu_span data))
{
    uint32_t vendor = 0;
    if (!openflow_vendor_id_take(ctx, data, &vendor))
        return;
    if (vendor == openflow_bsn_vendor_id)
        bsn_print(ctx, data);
    else
        openflow_data_print(ctx, data);
}

bool openflow_1_0_bsn_subtype_print(dissect_context* ctx, const char* line, const value_name* names, pdu_span& data,
                                    uint32_t* subtype)
{
    ctx->print(ctx, "%s", line);
    if (!data.read_be_u32(ctx, subtype)) {
        openflow_length_complaint(ctx, "len", data.left, "<", 4, data);
        return false;
    }
    ctx->print(ctx, " subtype %s", value_name_string(names, "unknown (0x%08x)", *subtype));
    return true;
}

namespace
{

void openflow_1_0_bsn_action_print(dissect_context* ctx, pdu_span data)
{
    uint32_t subtype = 0;
    if (!openflow_1_0_bsn_subtype_print(ctx, "\n\t ", openflow_1_0_bsn_action_subtype_names, data, &subtype))
        return;
    if (subtype != bsn_action_mirror) {
        openflow_require_rest(ctx, data);
        return;
    }
    if (!openflow_length_is(ctx, data, 12))
        return;
    ctx->print(ctx, ", dest_port %u", openflow_take_u32(ctx, data));
    const uint32_t vlan_tag = openflow_take_u32(ctx, data);
    const uint16_t tag_protocol = static_cast<uint16_t>(vlan_tag >> 16);
    if (tag_protocol == 0)
        ctx->print(ctx, ", vlan_tag none");
    else if (tag_protocol == ethertype_vlan)
        ctx->print(ctx, ", vlan_tag 802.1Q (%s)", vlan_tci_string(static_cast<uint16_t>(vlan_tag)));
    else
        ctx->print(ctx, ", vlan_tag unknown (0x%04x)", tag_protocol);
    ctx->print(ctx, ", copy_stage %s",
               value_name_string(openflow_1_0_bsn_copy_stage_names, "unknown (%u)", openflow_take_u8(ctx, data)));
    openflow_require_rest(ctx, data);
}

// The length an action of this type must have: 0 for any multiple of 8,
// -1 for a type that is not decoded.
int32_t action_required_length(uint16_t type)
{
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
        return 8;
    case 4:
    case 5:
    case 11:
        return 16;
    case action_vendor:
        return 0;
    default:
        return -1;
    }
}

// The body after the 4-byte header of a known action of the right length;
// the list asks the capture for what is left of it.
void action_body_print(dissect_context* ctx, uint16_t type, pdu_span action)
{
    char vlan_text[openflow_vlan_text_size];
    switch (type) {
    case 0: {
        const uint16_t port = openflow_take_u16(ctx, action);
        ctx->print(ctx, ", port %s", openflow_1_0_port_string(port));
        if (port == port_controller)
            ctx->print(ctx, ", max_len %u", openflow_take_u16(ctx, action));
        break;
    }
    case 1:
        ctx->print(ctx, ", vlan_vid %s", openflow_1_0_vlan_vid_string(vlan_text, openflow_take_u16(ctx, action)));
        break;
    case 2:
        ctx->print(ctx, ", vlan_pcp %s", openflow_1_0_vlan_pcp_string(vlan_text, openflow_take_u8(ctx, action)));
        break;
    case 3:
        break;
    case 4:
    case 5:
        ctx->print(ctx, ", dl_addr %s", etheraddr_string(ctx, openflow_take(ctx, action, 6)));
        break;
    case 6:
    case 7:
        ctx->print(ctx, ", nw_addr %s", ipaddr_string(ctx, openflow_take(ctx, action, 4)));
        break;
    case 8:
        ctx->print(ctx, ", nw_tos 0x%02x", openflow_take_u8(ctx, action));
        break;
    case 9:
    case 10:
        ctx->print(ctx, ", tp_port %u", openflow_take_u16(ctx, action));
        break;
    case 11: {
        ctx->print(ctx, ", port %s", openflow_1_0_port_string(openflow_take_u16(ctx, action)));
        openflow_skip(ctx, action, 6);
        ctx->print(ctx, ", queue_id %s", openflow_1_0_queue_id_string(openflow_take_u32(ctx, action)));
        break;
    }
    case action_vendor:
        openflow_1_0_vendor_print(ctx, action, openflow_1_0_bsn_action_print);
        break;
    }
}

} // namespace

void openflow_1_0_actions_print(dissect_context* ctx, const char* prefix, pdu_span actions)
{
    static constexpr openflow_item_format action_item = {
        " type %s", openflow_1_0_action_type_names, "invalid (0x%04x)", ", len %u", "alen", action_minimum_length,
    };
    uint16_t type = 0;
    uint16_t action_length = 0;
    pdu_span body;
    while (actions.left != 0) {
        ctx->print(ctx, "%saction", prefix);
        if (!openflow_item_take(ctx, action_item, actions, &type, &action_length, &body))
            return;
        int32_t required = action_required_length(type);
        bool valid = required > 0 ? action_length == required : required == 0 && action_length % 8 == 0;
        if (required >= 0 && !valid)
            ctx->print(ctx, " (bogus)");
        if (valid)
            action_body_print(ctx, type, body);
        openflow_require_rest(ctx, body);
    }
}

namespace
{

const char* port_no_string(uint32_t port)
{
    return openflow_1_0_port_string(static_cast<uint16_t>(port));
}

void port_state_print(dissect_context* ctx, uint32_t state)
{
    ctx->print(ctx, "\n\t   state 0x%08x (%s%s)%s", state,
               value_name_string(openflow_1_0_port_state_names, "", state & 0x300),
               (state & 0x1) != 0 ? ", LINK_DOWN" : "", (state & ~0x301u) != 0 ? " (bogus)" : "");
}

} // namespace

const openflow_port_format openflow_1_0_port_format = {
    .port_no_width = 2,
    .port_string = port_no_string,
    .padding_after_port_no = 0,
    .padding_after_hw_addr = 0,
    .config_names = openflow_1_0_port_config_names,
    .config_unassigned = 0xffffff80,
    .state_print = port_state_print,
    .feature_names = openflow_1_0_port_feature_names,
    .feature_unassigned = 0xfffff000,
    .speeds = false,
};

namespace
{

constexpr uint16_t queue_property_none = 0;
constexpr uint16_t queue_property_min_rate = 1;

void openflow_1_0_queue_props_print(dissect_context* ctx, pdu_span properties)
{
    static constexpr openflow_item_format property_item = {
        " property %s", openflow_1_0_queue_property_names, "invalid (0x%04x)", ", len %u", "property length", 8,
    };
    uint16_t type = 0;
    uint16_t property_length = 0;
    pdu_span body;
    while (properties.left != 0) {
        ctx->print(ctx, "\n\t  ");
        if (!openflow_item_take(ctx, property_item, properties, &type, &property_length, &body) ||
            body.take(ctx, 4) == nullptr)
            return;
        bool decoded = false;
        if (type == queue_property_none || type == queue_property_min_rate) {
            bool valid = property_length == (type == queue_property_none ? 8 : 16);
            if (!valid)
                ctx->print(ctx, " (bogus)");
            decoded = valid;
        }
        uint16_t rate = 0;
        if (decoded && type == queue_property_min_rate && body.read_be_u16(ctx, &rate)) {
            if (rate > 1000)
                ctx->print(ctx, ", rate disabled");
            else
                ctx->print(ctx, ", rate %u.%u%%", rate / 10, rate % 10);
        }
        openflow_require_rest(ctx, body);
    }
}

} // namespace

void openflow_1_0_queues_print(dissect_context* ctx, pdu_span queues)
{
    pdu_span queue;
    uint32_t queue_id = 0;
    uint16_t description_length = 0;
    while (queues.left != 0) {
        ctx->print(ctx, "\n\t ");
        if (!queues.fits(8))
            return openflow_length_complaint(ctx, "remaining length", queues.left, "<", 8, queues);
        // The head's fields are read as they are printed; `rest` is what
        // follows them.
        pdu_span rest = queues;
        if (!rest.read_be_u32(ctx, &queue_id))
            return;
        ctx->print(ctx, " queue_id %u", queue_id);
        if (!rest.read_be_u16(ctx, &description_length))
            return;
        ctx->print(ctx, ", len %u", description_length);
        if (description_length < 8)
            return openflow_length_complaint(ctx, "prop. desc. length", description_length, "<", 8, rest);
        const uint32_t left = queues.left;
        if (!queues.sub(description_length, &queue))
            return openflow_length_complaint(ctx, "prop. desc. length", description_length, ">", left, rest);
        // The head's padding is asked of the capture too.
        if (!queue.skip(6) || queue.take(ctx, 2) == nullptr)
            return;
        if (ctx->options.verbose >= 2)
            openflow_1_0_queue_props_print(ctx, queue);
        openflow_require_rest(ctx, queue);
    }
}
