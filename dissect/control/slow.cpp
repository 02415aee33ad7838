// The slow protocols: LACP, the marker protocol and Ethernet OAM.
#include "dissect/control/slow.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"

#include <cinttypes>

namespace
{

const value_name slow_subtype_names[] = {
    {1, "LACP"},
    {2, "MARKER"},
    {3, "OAM"},
    {0, nullptr},
};

const value_name slow_tlv_names[] = {
    {0x100, "Terminator"},
    {0x101, "Actor Information"},
    {0x102, "Partner Information"},
    {0x103, "Collector Information"},
    {0x200, "Terminator"},
    {0x201, "Marker Information"},
    {0, nullptr},
};

const value_name slow_lacp_state_names[] = {
    {0x01, "Activity"},        {0x02, "Timeout"},    {0x04, "Aggregation"},
    {0x08, "Synchronization"}, {0x10, "Collecting"}, {0x20, "Distributing"},
    {0x40, "Default"},         {0x80, "Expired"},    {0, nullptr},
};

const value_name slow_oam_flag_names[] = {
    {0x01, "Link Fault"},   {0x02, "Dying Gasp"},        {0x04, "Critical Event"}, {0x08, "Local Evaluating"},
    {0x10, "Local Stable"}, {0x20, "Remote Evaluating"}, {0x40, "Remote Stable"},  {0, nullptr},
};

const value_name slow_oam_code_names[] = {
    {0, "Information"},
    {1, "Event Notification"},
    {2, "Variable Request"},
    {3, "Variable Response"},
    {4, "Loopback Control"},
    {254, "Vendor Private"},
    {0, nullptr},
};

const value_name slow_oam_info_type_names[] = {
    {0, "End of TLV marker"}, {1, "Local"}, {2, "Remote"}, {254, "Organization specific"}, {0, nullptr},
};

const value_name slow_oam_parser_action_names[] = {
    {0, "forwarding"}, {1, "looping back"}, {2, "discarding"}, {3, "reserved"}, {0, nullptr},
};

const value_name slow_oam_mux_action_names[] = {
    {0, "forwarding"},
    {4, "discarding"},
    {0, nullptr},
};

const value_name slow_oam_config_names[] = {
    {0x01, "Active"},      {0x02, "Unidirectional"},     {0x04, "Remote-Loopback"},
    {0x08, "Link-Events"}, {0x10, "Variable-Retrieval"}, {0, nullptr},
};

const value_name slow_oam_link_event_names[] = {
    {0, "End of TLV marker"},
    {1, "Errored Symbol Period Event"},
    {2, "Errored Frame Event"},
    {3, "Errored Frame Period Event"},
    {4, "Errored Frame Seconds Summary Event"},
    {254, "Organization specific"},
    {0, nullptr},
};

const value_name slow_oam_loopback_command_names[] = {
    {1, "Enable OAM Remote Loopback"},
    {2, "Disable OAM Remote Loopback"},
    {0, nullptr},
};

constexpr uint32_t tlv_header_length = 2;

void too_short(dissect_context* ctx)
{
    ctx->print(ctx, ctx->options.verbose ? "\n\t\t packet is too short" : " (packet is too short)");
}

void length_error(dissect_context* ctx, uint32_t expected)
{
    ctx->print(ctx, "\n\t    ERROR: illegal length - should be %zu", static_cast<size_t>(expected));
}

void minimum_length_error(dissect_context* ctx)
{
    ctx->print(ctx, "\n\t    ERROR: illegal length - should be >= %zu", static_cast<size_t>(tlv_header_length));
}

// How a walk names its TLVs in their header lines: the name of key_base +
// type, the type and the length go into the format.
struct tlv_header_kind {
    const value_name* names;
    const char* unknown;
    const char* format;
};

// The head of both TLV walks: prints the header line of the TLV at the front
// of `tlvs` and takes the whole TLV; false ends the walk.
bool tlv_take(dissect_context* ctx, pdu_span& tlvs, const tlv_header_kind& kind, uint32_t key_base, uint8_t* type,
              pdu_span* tlv)
{
    if (!tlvs.has(ctx, tlv_header_length)) {
        too_short(ctx);
        return false;
    }
    *type = tlvs.p[0];
    const uint8_t tlv_length = tlvs.p[1];
    ctx->print(ctx, kind.format, value_name_string(kind.names, kind.unknown, key_base + *type), *type, tlv_length);
    if (*type == 0)
        return false;
    if (tlv_length < tlv_header_length) {
        minimum_length_error(ctx);
        return false;
    }
    if (!tlvs.has(ctx, tlv_length)) {
        too_short(ctx);
        return false;
    }
    return tlvs.sub(tlv_length, tlv);
}

// LACP and marker TLV values, by subtype * 256 + type. A value of the wrong
// length prints the error with the whole TLV length expected; one of the
// right length has been taken whole, so the printers load.
struct lacp_tlv_printer {
    uint32_t key;
    uint32_t value_length;
    void (*print)(dissect_context* ctx, const uint8_t* v);
};

void lacp_information_print(dissect_context* ctx, const uint8_t* v)
{
    const uint8_t state = v[14];
    ctx->print(ctx, "\n\t  System %s, System Priority %u, Key %u, Port %u, Port Priority %u\n\t  State Flags [%s]",
               etheraddr_string(ctx, v + 2), load_be_u16(v), load_be_u16(v + 8), load_be_u16(v + 12),
               load_be_u16(v + 10), flag_names_string(slow_lacp_state_names, "none", state));
}

void lacp_collector_print(dissect_context* ctx, const uint8_t* v)
{
    ctx->print(ctx, "\n\t  Max Delay %u", load_be_u16(v));
}

void marker_information_print(dissect_context* ctx, const uint8_t* v)
{
    ctx->print(ctx, "\n\t  Request System %s, Request Port %u, Request Transaction ID 0x%08x",
               etheraddr_string(ctx, v + 2), load_be_u16(v), load_be_u32(v + 8));
}

constexpr lacp_tlv_printer lacp_tlv_printers[] = {
    {0x101, 18, lacp_information_print},
    {0x102, 18, lacp_information_print},
    {0x103, 14, lacp_collector_print},
    {0x201, 14, marker_information_print},
};

// OAM information and link-event TLVs share one walk; they differ in their
// names, the types they decode and the length those types must have.
struct oam_tlv_kind {
    tlv_header_kind header;
    uint8_t first_decoded;
    uint8_t last_decoded;
    uint32_t decoded_length;
    // Handed a TLV of decoded_length, taken whole.
    void (*print)(dissect_context* ctx, const uint8_t* tlv);
};

void oam_information_print(dissect_context* ctx, const uint8_t* tlv)
{
    const uint8_t state = tlv[5];
    const uint8_t config = tlv[6];
    const uint32_t oui = load_be_u24(tlv + 9);
    ctx->print(ctx, "\n\t    OAM-Version %u, Revision %u", tlv[2], load_be_u16(tlv + 3));
    ctx->print(ctx, "\n\t    State-Parser-Action %s, State-MUX-Action %s",
               value_name_string(slow_oam_parser_action_names, "Reserved", state & 3),
               value_name_string(slow_oam_mux_action_names, "Reserved", state & 4));
    ctx->print(ctx, "\n\t    OAM-Config Flags [%s], OAM-PDU-Config max-PDU size %u",
               flag_names_string(slow_oam_config_names, "none", config), load_be_u16(tlv + 7) & 0x7ff);
    ctx->print(ctx, "\n\t    OUI %s (0x%06x), Vendor-Private 0x%08x", value_name_string(oui_names, "Unknown", oui), oui,
               load_be_u32(tlv + 12));
}

void oam_link_event_print(dissect_context* ctx, const uint8_t* tlv)
{
    ctx->print(ctx,
               "\n\t    Timestamp %u ms, Errored Window %" PRIu64 "\n\t    Errored Threshold %" PRIu64
               "\n\t    Errors %" PRIu64 "\n\t    Error Running Total %" PRIu64 "\n\t    Event Running Total %u",
               load_be_u16(tlv + 2) * 100u, load_be_u64(tlv + 4), load_be_u64(tlv + 12), load_be_u64(tlv + 20),
               load_be_u64(tlv + 28), load_be_u32(tlv + 36));
}

constexpr oam_tlv_kind oam_information{
    {slow_oam_info_type_names, "Reserved", "\n\t  %s Information Type (%u), length %u"},
    1,
    2,
    16,
    oam_information_print};
constexpr oam_tlv_kind oam_link_events{
    {slow_oam_link_event_names, "Reserved", "\n\t  %s Link Event Type (%u), length %u"},
    1,
    4,
    40,
    oam_link_event_print};
constexpr tlv_header_kind lacp_marker_header{slow_tlv_names, "Unknown", "\n\t%s TLV (0x%02x), length %u"};

void oam_tlvs_print(dissect_context* ctx, pdu_span tlvs, const oam_tlv_kind& kind)
{
    uint8_t type;
    pdu_span tlv;
    while (tlvs.left > 0) {
        if (!tlv_take(ctx, tlvs, kind.header, 0, &type, &tlv))
            return;
        bool dump = true;
        if (type >= kind.first_decoded && type <= kind.last_decoded) {
            if (tlv.left != kind.decoded_length) {
                length_error(ctx, kind.decoded_length);
            } else {
                kind.print(ctx, tlv.p);
                dump = false;
            }
        }
        if (ctx->options.verbose >= 2 || dump)
            print_unknown_data(ctx, tlv.p, "\n\t  ", tlv.left);
    }
}

void slow_lacp_marker_print(dissect_context* ctx, pdu_span tlvs, uint8_t subtype)
{
    uint8_t type;
    pdu_span value;
    while (tlvs.left > 0) {
        if (!tlv_take(ctx, tlvs, lacp_marker_header, subtype * 256u, &type, &value))
            return;
        // tlv_take has held the length to at least the header.
        (void)value.skip(tlv_header_length);
        const uint32_t key = subtype * 256u + type;
        const lacp_tlv_printer* printer = nullptr;
        for (const lacp_tlv_printer& row : lacp_tlv_printers) {
            if (row.key == key)
                printer = &row;
        }
        if (printer == nullptr) {
            if (ctx->options.verbose == 1)
                print_unknown_data(ctx, value.p, "\n\t  ", value.left);
        } else if (value.left == printer->value_length) {
            printer->print(ctx, value.p);
        } else {
            length_error(ctx, printer->value_length + tlv_header_length);
        }
        if (ctx->options.verbose >= 2)
            print_unknown_data(ctx, value.p, "\n\t  ", value.left);
    }
}

void slow_oam_print(dissect_context* ctx, pdu_span pdu)
{
    uint16_t flags;
    uint8_t code;
    if (!pdu.has(ctx, 3) || !pdu.read_be_u16(ctx, &flags) || !pdu.read_u8(ctx, &code)) {
        too_short(ctx);
        return;
    }
    ctx->print(ctx, "\n\tCode %s OAM PDU, Flags [%s]", value_name_string(slow_oam_code_names, "Unknown (%u)", code),
               flag_names_string(slow_oam_flag_names, "none", flags));
    switch (code) {
    case 0:
        oam_tlvs_print(ctx, pdu, oam_information);
        break;
    case 1: {
        uint16_t sequence;
        if (!pdu.read_be_u16(ctx, &sequence)) {
            too_short(ctx);
            return;
        }
        ctx->print(ctx, "\n\t  Sequence Number %u", sequence);
        oam_tlvs_print(ctx, pdu, oam_link_events);
        break;
    }
    case 4: {
        uint8_t command;
        if (!pdu.read_u8(ctx, &command)) {
            too_short(ctx);
            return;
        }
        ctx->print(ctx, "\n\t  Command %s (%u)", value_name_string(slow_oam_loopback_command_names, "Unknown", command),
                   command);
        break;
    }
    default:
        if (ctx->options.verbose == 1)
            print_unknown_data(ctx, pdu.p, "\n\t  ", pdu.left);
        break;
    }
}

} // namespace

void slow_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "slow";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    uint8_t subtype;
    if (!pdu.read_u8(ctx, &subtype)) {
        too_short(ctx);
        return;
    }
    const char* name = value_name_string(slow_subtype_names, "unknown (%u)", subtype);
    switch (subtype) {
    case 1:
    case 2: {
        uint8_t version;
        if (!pdu.read_u8(ctx, &version)) {
            too_short(ctx);
            return;
        }
        if (version != 1) {
            ctx->print(ctx, "%s version %u packet not supported", name, version);
            return;
        }
        ctx->print(ctx, "%sv%u, length %u", name, version, length);
        if (ctx->options.verbose)
            slow_lacp_marker_print(ctx, pdu, subtype);
        break;
    }
    case 3:
        ctx->print(ctx, "%s, length %u", name, length);
        if (ctx->options.verbose)
            slow_oam_print(ctx, pdu);
        break;
    default:
        ctx->print(ctx, "%s, length %u", name, length);
        print_unknown_data(ctx, p, "\n\t", length);
        break;
    }
}
