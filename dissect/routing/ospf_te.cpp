// The TLV walks of OSPF traffic-engineering and grace LSAs, shared by both
// protocol versions, and the TLV walk itself.
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/tables.h"
#include "dissect/routing/ospf_internal.h"

namespace
{

// The walk over {type, length, value padded to 4} TLVs that the TE, grace and
// router-information bodies share.
enum class ospf_tlv_value : int { printed, malformed, unknown, not_captured };

struct ospf_tlv_rules {
    const value_name* names;
    const char* header_format;   // name, type, length
    const char* too_long_format; // length, what remains
    bool reject_empty;           // a type or length of 0 ends the walk
    bool require_value;          // the value must be captured before it is printed
    ospf_tlv_value (*value_print)(dissect_context* ctx, uint16_t type, pdu_span value);
};

const value_name ospf_te_tlv_names[] = {
    {1, "Router Address"},
    {2, "Link"},
    {0, nullptr},
};

const value_name ospf_te_link_subtlv_names[] = {
    {1, "Link Type"},
    {2, "Link ID"},
    {3, "Local Interface IP address"},
    {4, "Remote Interface IP address"},
    {5, "Traffic Engineering Metric"},
    {6, "Maximum Bandwidth"},
    {7, "Maximum Reservable Bandwidth"},
    {8, "Unreserved Bandwidth"},
    {9, "Administrative Group"},
    {11, "Link Local/Remote Identifier"},
    {14, "Link Protection Type"},
    {15, "Interface Switching Capability"},
    {16, "Shared Risk Link Group"},
    {17, "Bandwidth Constraints"},
    {0, nullptr},
};

const value_name ospf_te_link_type_names[] = {
    {1, "Point-to-point"},
    {2, "Multi-Access"},
    {0, nullptr},
};

const value_name ospf_grace_tlv_names[] = {
    {1, "Grace Period"},
    {2, "Graceful restart Reason"},
    {3, "IPv4 interface address"},
    {0, nullptr},
};

const value_name ospf_grace_reason_names[] = {
    {0, "Unknown"}, {1, "Software Restart"}, {2, "Software Reload/Upgrade"}, {3, "Control Processor Switch"},
    {0, nullptr},
};

constexpr uint32_t padded_to_4(uint32_t length)
{
    return (length + 3) & ~uint32_t{3};
}

// A length that breaks a sub-TLV's rule: the rule's text, then the marker.
bool length_refused(dissect_context* ctx, const char* rule)
{
    ctx->print(ctx, "%s", rule);
    print_invalid_marker(ctx);
    return false;
}

// Prints one Link sub-TLV value, captured whole; false when its length
// breaks the rule.
bool te_link_subtlv_print(dissect_context* ctx, uint16_t type, pdu_span value)
{
    const uint8_t* v = value.p;
    const uint32_t length = value.left;
    switch (type) {
    case 1:
        if (length != 1)
            return length_refused(ctx, " != 1");
        ctx->print(ctx, ", %s (%u)", value_name_string(ospf_te_link_type_names, "unknown", v[0]), v[0]);
        return true;
    case 2:
    case 11:
        if (length != 4 && length != 8)
            return length_refused(ctx, " != 4 && != 8");
        for (pdu_span ids = value; const uint8_t* id = ids.take(ctx, 4);)
            ctx->print(ctx, ", %s (0x%08x)", ipaddr_string(ctx, id), load_be_u32(id));
        return true;
    case 3:
    case 4:
        if (length != 4)
            return length_refused(ctx, " != 4");
        ctx->print(ctx, ", %s", ipaddr_string(ctx, v));
        return true;
    case 5:
        if (length != 4)
            return length_refused(ctx, " != 4");
        ctx->print(ctx, ", Metric %u", load_be_u32(v));
        return true;
    case 6:
    case 7:
        if (length != 4)
            return length_refused(ctx, " != 4");
        ctx->print(ctx, ", %.3f Mbps", static_cast<double>(load_bandwidth_mbps(v)));
        return true;
    case 8:
        if (length != 32)
            return length_refused(ctx, " != 32");
        for (uint32_t te_class = 0; te_class < 8; ++te_class)
            ctx->print(ctx, "\n\t\tTE-Class %u: %.3f Mbps", te_class,
                       static_cast<double>(load_bandwidth_mbps(v + te_class * 4)));
        return true;
    case 9:
        if (length != 4)
            return length_refused(ctx, " != 4");
        ctx->print(ctx, ", 0x%08x", load_be_u32(v));
        return true;
    case 14:
        if (length != 4)
            return length_refused(ctx, " != 4");
        ctx->print(ctx, ", %s", flag_names_string(gmpls_link_protection_names, "none", v[0]));
        return true;
    case 15:
        if (length < 36)
            return length_refused(ctx, " < 36");
        ctx->print(ctx, "\n\t\tInterface Switching Capability: %s",
                   value_name_string(gmpls_switch_cap_names, "Unknown", v[0]));
        ctx->print(ctx, "\n\t\tLSP Encoding: %s\n\t\tMax LSP Bandwidth:",
                   value_name_string(gmpls_encoding_names, "Unknown", v[1]));
        for (uint32_t level = 0; level < 8; ++level)
            ctx->print(ctx, "\n\t\t  priority level %u: %.3f Mbps", level,
                       static_cast<double>(load_bandwidth_mbps(v + 4 + level * 4)));
        return true;
    case 16: {
        if (length % 4 != 0)
            return length_refused(ctx, " != N x 4");
        const char* separator = "\n\t\t  Shared risk group: ";
        uint32_t group;
        for (pdu_span groups = value; groups.read_be_u32(ctx, &group); separator = ", ")
            ctx->print(ctx, "%s%u", separator, group);
        return true;
    }
    case 17:
        if (length < 4)
            return length_refused(ctx, " < 4");
        ctx->print(ctx, "\n\t\tBandwidth Constraints Model ID: %s (%u)",
                   value_name_string(bandwidth_constraints_model_names, "unknown", v[0]), v[0]);
        if (length % 4 != 0) {
            ctx->print(ctx, "\n\t\tlength %u != N x 4", length);
            return length_refused(ctx, "");
        }
        if (length > 36) {
            ctx->print(ctx, "\n\t\tlength %u > 36", length);
            return length_refused(ctx, "");
        }
        for (uint32_t at = 4; at < length; at += 4)
            ctx->print(ctx, "\n\t\t  Bandwidth constraint CT%u: %.3f Mbps", at / 4 - 1,
                       static_cast<double>(load_bandwidth_mbps(v + at)));
        return true;
    default:
        if (ctx->options.verbose <= 1 && !print_unknown_data(ctx, v, "\n\t\t", length))
            return false;
        return true;
    }
}

// The sub-TLVs of a Link TLV, within its length.
ospf_tlv_value te_link_print(dissect_context* ctx, pdu_span subtlvs)
{
    constexpr ospf_tlv_value malformed = ospf_tlv_value::malformed;
    while (subtlvs.left != 0) {
        const uint8_t* header = subtlvs.take(ctx, 4);
        if (header == nullptr) {
            ctx->print(ctx, "\n\t    Remaining TLV length %u < 4", subtlvs.left);
            return malformed;
        }
        const uint16_t type = load_be_u16(header);
        const uint16_t sub_length = load_be_u16(header + 2);
        if (type == 0 || sub_length == 0) {
            print_invalid_marker(ctx);
            return malformed;
        }
        ctx->print(ctx, "\n\t      %s subTLV (%u), length: %u",
                   value_name_string(ospf_te_link_subtlv_names, "unknown", type), type, sub_length);
        pdu_span value;
        if (!subtlvs.sub(sub_length, &value)) {
            ctx->print(ctx, "\n\t    Remaining TLV length %u < %u", subtlvs.left + 4, sub_length + 4u);
            return malformed;
        }
        // A value not captured ends the Link TLV quietly.
        if (!value.available(ctx, value.left))
            return ospf_tlv_value::not_captured;
        if (!te_link_subtlv_print(ctx, type, value))
            return malformed;
        const uint32_t padding = padded_to_4(sub_length) - sub_length;
        if (!subtlvs.skip(padding)) {
            ctx->print(ctx, "\n\t    Remaining TLV length %u < %u", subtlvs.left + sub_length + 4,
                       sub_length + padding + 4);
            return malformed;
        }
    }
    return ospf_tlv_value::printed;
}

ospf_tlv_value te_tlv_print(dissect_context* ctx, uint16_t type, pdu_span value)
{
    switch (type) {
    case 1:
        if (!value.has(ctx, 4)) {
            ctx->print(ctx, "\n\t    TLV length %u < 4", value.left);
            return ospf_tlv_value::malformed;
        }
        ctx->print(ctx, ", %s", ipaddr_string(ctx, value.p));
        return ospf_tlv_value::printed;
    case 2:
        return te_link_print(ctx, value);
    default:
        return ospf_tlv_value::unknown;
    }
}

// A length other than `wanted` ends the walk with a complaint.
bool exact_length(dissect_context* ctx, uint32_t length, uint32_t wanted)
{
    if (length == wanted)
        return true;
    ctx->print(ctx, "\n\t    Bogus length %u != %u", length, wanted);
    return false;
}

// The value is captured whole (the rules require it).
ospf_tlv_value grace_tlv_print(dissect_context* ctx, uint16_t type, pdu_span value)
{
    const uint32_t length = value.left;
    switch (type) {
    case 1:
        if (!exact_length(ctx, length, 4))
            return ospf_tlv_value::malformed;
        ctx->print(ctx, "%us", load_be_u32(value.p));
        return ospf_tlv_value::printed;
    case 2:
        if (!exact_length(ctx, length, 1))
            return ospf_tlv_value::malformed;
        ctx->print(ctx, "%s (%u)", value_name_string(ospf_grace_reason_names, "Unknown", value.p[0]), value.p[0]);
        return ospf_tlv_value::printed;
    case 3:
        if (!exact_length(ctx, length, 4))
            return ospf_tlv_value::malformed;
        ctx->print(ctx, "%s", ipaddr_string(ctx, value.p));
        return ospf_tlv_value::printed;
    default:
        return ospf_tlv_value::unknown;
    }
}

const value_name ospf_ri_tlv_names[] = {
    {1, "Router Capabilities"},
    {0, nullptr},
};

const value_name ospf_ri_capability_names[] = {
    {0x01, "Reserved"},
    {0x02, "Reserved"},
    {0x04, "Reserved"},
    {0x08, "Reserved"},
    {0x10, "graceful restart capable"},
    {0x20, "graceful restart helper"},
    {0x40, "Stub router support"},
    {0x80, "Traffic engineering"},
    {0x100, "p2p over LAN"},
    {0x200, "path computation server"},
    {0, nullptr},
};

// The value is captured whole (the rules require it).
ospf_tlv_value ri_tlv_print(dissect_context* ctx, uint16_t type, pdu_span value)
{
    if (type != 1)
        return ospf_tlv_value::unknown;
    if (!exact_length(ctx, value.left, 4))
        return ospf_tlv_value::malformed;
    ctx->print(ctx, "Capabilities: %s", flag_names_string(ospf_ri_capability_names, "Unknown", load_be_u32(value.p)));
    return ospf_tlv_value::printed;
}

constexpr ospf_tlv_rules te_rules = {
    ospf_te_tlv_names, "\n\t    %s TLV (%u), length: %u", "\n\t    Bogus length %u > %u", true, false, te_tlv_print,
};

constexpr ospf_tlv_rules grace_rules = {
    ospf_grace_tlv_names, "\n\t    %s TLV (%u), length %u, value: ", "\n\t    Bogus length %u > %u", true, true,
    grace_tlv_print,
};

constexpr ospf_tlv_rules ri_rules = {
    ospf_ri_tlv_names,
    "\n\t    %s TLV (%u), length: %u, value: ",
    "\n\t    Bogus length %u > remaining LS length %u",
    false,
    true,
    ri_tlv_print,
};

ospf_tlv_walk_result ospf_tlv_walk(dissect_context* ctx, pdu_span tlvs, const ospf_tlv_rules& rules)
{
    while (tlvs.left != 0) {
        // A cut header is that before it is a short one.
        if (!field_available(ctx, tlvs.p, 4))
            return ospf_tlv_walk_result::not_captured;
        const uint8_t* header = tlvs.take(ctx, 4);
        if (header == nullptr) {
            ctx->print(ctx, "\n\t    Remaining LS length %u < 4", tlvs.left);
            return ospf_tlv_walk_result::malformed;
        }
        const uint16_t type = load_be_u16(header);
        const uint16_t tlv_length = load_be_u16(header + 2);
        ctx->print(ctx, rules.header_format, value_name_string(rules.names, "unknown", type), type, tlv_length);
        pdu_span value;
        if (!tlvs.sub(tlv_length, &value)) {
            ctx->print(ctx, rules.too_long_format, tlv_length, tlvs.left);
            return ospf_tlv_walk_result::malformed;
        }
        if (rules.reject_empty && (type == 0 || tlv_length == 0))
            return ospf_tlv_walk_result::malformed;
        if (rules.require_value && !value.available(ctx, value.left))
            return ospf_tlv_walk_result::not_captured;
        switch (rules.value_print(ctx, type, value)) {
        case ospf_tlv_value::printed:
            break;
        case ospf_tlv_value::malformed:
            return ospf_tlv_walk_result::malformed;
        case ospf_tlv_value::not_captured:
            return ospf_tlv_walk_result::not_captured;
        case ospf_tlv_value::unknown:
            // Above -v the caller dumps the whole body instead.
            if (ctx->options.verbose <= 1 && !print_unknown_data(ctx, value.p, "\n\t      ", value.left))
                return ospf_tlv_walk_result::malformed;
            break;
        }
        const uint32_t padding = padded_to_4(tlv_length) - tlv_length;
        if (!tlvs.skip(padding)) {
            ctx->print(ctx, "\n\t    Bogus padded length %u > %u", tlv_length + padding, tlvs.left + tlv_length);
            return ospf_tlv_walk_result::malformed;
        }
    }
    return ospf_tlv_walk_result::done;
}

} // namespace

ospf_tlv_walk_result ospf_te_tlvs_print(dissect_context* ctx, pdu_span body)
{
    return ospf_tlv_walk(ctx, body, te_rules);
}

ospf_tlv_walk_result ospf_grace_tlvs_print(dissect_context* ctx, pdu_span body)
{
    return ospf_tlv_walk(ctx, body, grace_rules);
}

ospf_tlv_walk_result ospf_ri_tlvs_print(dissect_context* ctx, pdu_span body)
{
    return ospf_tlv_walk(ctx, body, ri_rules);
}
