// PIM version 2 over IP, PIM version 1 inside IGMP, and Auto-RP over UDP.
#include "dissect/control/pim.h"
#include "dissect/core/addresses.h"
#include "dissect/core/checksum.h"
#include "dissect/core/ip.h"
#include "dissect/core/ip6.h"
#include "dissect/core/span.h"
#include "dissect/core/timestamps.h"
#include "dissect/core/value_names.h"

namespace
{

const value_name pimv2_type_names[] = {
    {0, "Hello"},
    {1, "Register"},
    {2, "Register Stop"},
    {3, "Join / Prune"},
    {4, "Bootstrap"},
    {5, "Assert"},
    {6, "Graft"},
    {7, "Graft Acknowledgement"},
    {8, "Candidate RP Advertisement"},
    {9, "Prune Refresh"},
    {10, "DF Election"},
    {11, "ECMP Redirect"},
    {0, nullptr},
};

const value_name pimv2_hello_option_names[] = {
    {1, "Hold Time"},
    {2, "LAN Prune Delay"},
    {18, "DR Priority (Old)"},
    {19, "DR Priority"},
    {20, "Generation ID"},
    {21, "State Refresh Capability"},
    {22, "Bi-Directional Capability"},
    {24, "Address List"},
    {65001, "Address List (Old)"},
    {0, nullptr},
};

const value_name pimv2_register_flag_names[] = {
    {0x80000000, "Border"},
    {0x40000000, "Null"},
    {0, nullptr},
};

const value_name pimv2_df_election_names[] = {
    {1, "Offer"}, {2, "Winner"}, {3, "Backoff"}, {4, "Pass"}, {0, nullptr},
};

const value_name pimv1_type_names[] = {
    {0, "Query"},  {1, "Register"}, {2, "Register-Stop"}, {3, "Join/Prune"}, {4, "RP-reachable"},
    {5, "Assert"}, {6, "Graft"},    {7, "Graft-ACK"},     {0, nullptr},
};

enum pimv2_address_kind { pimv2_unicast, pimv2_group, pimv2_source };

enum class address_read { printed, failed, past_end };

// Prints the address at the front of the span and moves past it. The
// family and encoding bytes unwind when not captured; the address itself is
// tested first. An address the span's declared end cuts short is past_end;
// one that cannot be decoded here, or is not captured, failed.
address_read pimv2_address(dissect_context* ctx, pdu_span& b, pimv2_address_kind kind, uint32_t raw_length)
{
    pdu_span s = b;
    uint32_t address_length = 0;
    if (raw_length == 0) {
        uint8_t family = 0;
        uint8_t encoding = 0;
        if (!s.may_hold(2))
            return address_read::past_end;
        if (!s.read_u8(ctx, &family))
            return address_read::failed;
        switch (family) {
        case 1:
            address_length = 4;
            break;
        case 2:
            address_length = 16;
            break;
        default:
            return address_read::failed;
        }
        if (!s.read_u8(ctx, &encoding) || encoding != 0)
            return address_read::failed;
    } else if (raw_length == 4 || raw_length == 16) {
        address_length = raw_length;
    } else {
        return address_read::failed;
    }
    auto address_text = [&](const uint8_t* a) {
        return address_length == 4 ? ipaddr_string(ctx, a) : ip6addr_string(ctx, a);
    };
    const uint8_t* address = s.p;
    const uint32_t field_length = kind == pimv2_unicast ? address_length : address_length + 2;
    if (!s.may_hold(field_length))
        return address_read::past_end;
    if (!s.available(ctx, field_length) || !s.skip(field_length))
        return address_read::failed;
    if (kind == pimv2_unicast) {
        ctx->print(ctx, "%s", address_text(address));
        b = s;
        return address_read::printed;
    }
    const uint8_t flags = address[0];
    const uint8_t mask_length = address[1];
    ctx->print(ctx, "%s", address_text(address + 2));
    if (mask_length != address_length * 8)
        ctx->print(ctx, "/%u", mask_length);
    if (flags != 0) {
        if (kind == pimv2_group) {
            ctx->print(ctx, "(0x%02x)", flags);
        } else {
            ctx->print(ctx, "(%s%s%s", (flags & 0x04) ? "S" : "", (flags & 0x02) ? "W" : "", (flags & 0x01) ? "R" : "");
            if (flags & 0xf8)
                ctx->print(ctx, "+0x%02x", flags & 0xf8);
            ctx->print(ctx, ")");
        }
    }
    b = s;
    return address_read::printed;
}

// An address of a message body: false when it cannot be printed, whatever
// the reason, which ends the message.
bool pimv2_addr_print(dissect_context* ctx, pdu_span& b, pimv2_address_kind kind, uint32_t raw_length)
{
    return pimv2_address(ctx, b, kind, raw_length) == address_read::printed;
}

bool prefixed_address(dissect_context* ctx, pdu_span& b, uint32_t raw_length, const char* label,
                      pimv2_address_kind kind)
{
    ctx->print(ctx, "%s", label);
    return pimv2_addr_print(ctx, b, kind, raw_length);
}

// 0 correct, 1 incorrect, 2 unverified.
int pimv2_checksum_status(dissect_context* ctx, const uint8_t* bp, const ip_carrier& ip, uint32_t span)
{
    if (ip.header == nullptr || !field_available(ctx, bp, span))
        return 2;
    switch (ip.version) {
    case 4: {
        checksum_piece piece{bp, span};
        return internet_checksum(&piece, 1) == 0 ? 0 : 1;
    }
    case 6:
        return ip6_pseudo_checksum(ctx, ip.header, bp, span, span, ip_protocol_pim) == 0 ? 0 : 1;
    default:
        return 2;
    }
}

// Options of a hello; false when the capture cuts an option. An
// option the message cuts short, or an address its option cuts short, is
// invalid and ends the message as a bad option length does.
bool pimv2_hello_print(dissect_context* ctx, pdu_span& b, uint32_t raw_length)
{
    while (b.may_hold(1)) {
        const uint8_t* header = b.take(ctx, 4);
        if (header == nullptr) {
            print_invalid_marker(ctx);
            return true;
        }
        const uint16_t type = load_be_u16(header);
        const uint16_t length = load_be_u16(header + 2);
        ctx->print(ctx, "\n\t  %s Option (%u), length %u, Value: ",
                   value_name_string(pimv2_hello_option_names, "Unknown", type), type, length);
        pdu_span option;
        if (!b.sub(length, &option)) {
            print_invalid_marker(ctx);
            return true;
        }
        if (!option.available(ctx, option.left))
            return false;
        const uint8_t* value = option.p;
        auto wrong_length = [&](uint32_t wanted) {
            ctx->print(ctx, "[option length %u != %u]", length, wanted);
            print_invalid_marker(ctx);
        };
        switch (type) {
        case 1:
            if (length != 2) {
                wrong_length(2);
                return true;
            }
            print_relative_time(ctx, load_be_u16(value));
            break;
        case 2:
            if (length != 4) {
                wrong_length(4);
                return true;
            }
            ctx->print(ctx, "\n\t    T-bit=%u, LAN delay %ums, Override interval %ums", load_be_u16(value) >> 15,
                       load_be_u16(value) & 0x7fff, load_be_u16(value + 2));
            break;
        case 18:
        case 19:
            if (length == 0) {
                ctx->print(ctx, "Bi-Directional Capability (Old)");
            } else if (length == 4) {
                ctx->print(ctx, "%u", load_be_u32(value));
            } else {
                wrong_length(4);
                return true;
            }
            break;
        case 20:
            if (length != 4) {
                wrong_length(4);
                return true;
            }
            ctx->print(ctx, "0x%08x", load_be_u32(value));
            break;
        case 21:
            if (length != 4) {
                wrong_length(4);
                return true;
            }
            ctx->print(ctx, "v%u", value[0]);
            if (value[1] != 0) {
                ctx->print(ctx, ", interval ");
                print_relative_time(ctx, value[1]);
            }
            if (load_be_u16(value + 2) != 0)
                ctx->print(ctx, " ?0x%04x?", load_be_u16(value + 2));
            break;
        case 22:
            break;
        case 24:
        case 65001:
            if (ctx->options.verbose >= 2) {
                pdu_span list = option;
                while (list.left > 0) {
                    ctx->print(ctx, "\n\t    ");
                    const address_read read = pimv2_address(ctx, list, pimv2_unicast, raw_length);
                    if (read == address_read::failed)
                        return false;
                    if (read == address_read::past_end) {
                        print_invalid_marker(ctx);
                        return true;
                    }
                }
            }
            break;
        default:
            if (ctx->options.verbose == 1)
                print_unknown_data(ctx, value, "\n\t    ", length);
            break;
        }
        if (ctx->options.verbose >= 2)
            print_unknown_data(ctx, value, "\n\t    ", length);
    }
    return true;
}

bool pimv2_register_print(dissect_context* ctx, pdu_span& b)
{
    const uint8_t* flags = b.p;
    if (!b.available(ctx, 4) || !b.skip(4))
        return false;
    ctx->print(ctx, ", Flags [ %s ]\n\t", value_name_string(pimv2_register_flag_names, "none", load_be_u32(flags)));
    if (!b.has(ctx, 1))
        return false;
    const uint8_t version = b.p[0] >> 4;
    switch (version) {
    case 0:
        if (!b.has(ctx, 20))
            return false;
        ctx->print(ctx, "IP-Null-header %s > %s", ipaddr_string(ctx, b.p + 12), ipaddr_string(ctx, b.p + 16));
        break;
    case 4:
        ip_print(ctx, b);
        break;
    case 6:
        ip6_print(ctx, b);
        break;
    default:
        ctx->print(ctx, "IP ver %u", version);
        break;
    }
    return true;
}

bool pimv2_register_stop_print(dissect_context* ctx, pdu_span& b, uint32_t raw_length)
{
    return prefixed_address(ctx, b, raw_length, " group=", pimv2_group) &&
           prefixed_address(ctx, b, raw_length, " source=", pimv2_unicast);
}

bool pimv2_join_prune_print(dissect_context* ctx, pdu_span& b, uint32_t raw_length, uint32_t type)
{
    const bool with_neighbor = type != 7;
    if (with_neighbor && !prefixed_address(ctx, b, raw_length, ", upstream-neighbor: ", pimv2_unicast))
        return false;
    const uint8_t* head = b.p;
    if (!b.available(ctx, 4) || !b.skip(4))
        return false;
    const uint8_t groups = head[1];
    const uint16_t hold_time = load_be_u16(head + 2);
    ctx->print(ctx, "\n\t  %u group(s)", groups);
    if (with_neighbor) {
        ctx->print(ctx, ", holdtime: ");
        if (hold_time == 0xffff)
            ctx->print(ctx, "infinite");
        else
            print_relative_time(ctx, hold_time);
    }
    for (uint32_t group = 1; group <= groups; ++group) {
        ctx->print(ctx, "\n\t    group #%u: ", group);
        if (!pimv2_addr_print(ctx, b, pimv2_group, raw_length))
            return false;
        const uint8_t* counts = b.p;
        if (!b.available(ctx, 4) || !b.skip(4))
            return false;
        const uint16_t joined = load_be_u16(counts);
        const uint16_t pruned = load_be_u16(counts + 2);
        ctx->print(ctx, ", joined sources: %u, pruned sources: %u", joined, pruned);
        for (uint32_t i = 1; i <= joined; ++i) {
            ctx->print(ctx, "\n\t      joined source #%u: ", i);
            if (!pimv2_addr_print(ctx, b, pimv2_source, raw_length))
                return false;
        }
        for (uint32_t i = 1; i <= pruned; ++i) {
            ctx->print(ctx, "\n\t      pruned source #%u: ", i);
            if (!pimv2_addr_print(ctx, b, pimv2_source, raw_length))
                return false;
        }
    }
    return true;
}

bool pimv2_bootstrap_print(dissect_context* ctx, pdu_span& b, uint32_t raw_length)
{
    uint16_t tag = 0;
    if (!b.read_be_u16(ctx, &tag))
        return false;
    ctx->print(ctx, " tag=%x", tag);
    uint8_t hash_mask_length = 0;
    if (!b.read_u8(ctx, &hash_mask_length))
        return false;
    ctx->print(ctx, " hashmlen=%u", hash_mask_length);
    const uint8_t* priority = b.p;
    if (!b.available(ctx, 1) || !b.skip(1))
        return false;
    ctx->print(ctx, " BSRprio=%u", priority[0]);
    if (!prefixed_address(ctx, b, raw_length, " BSR=", pimv2_unicast))
        return false;
    for (uint32_t group = 0; b.may_hold(1); ++group) {
        ctx->print(ctx, " (group%u: ", group);
        if (!pimv2_addr_print(ctx, b, pimv2_group, raw_length))
            return false;
        uint8_t rps = 0;
        uint8_t fragment_rps = 0;
        if (!b.read_u8(ctx, &rps))
            return false;
        ctx->print(ctx, " RPcnt=%u", rps);
        if (!b.read_u8(ctx, &fragment_rps))
            return false;
        ctx->print(ctx, " FRPcnt=%u", fragment_rps);
        if (!b.skip(2))
            return false;
        for (uint32_t rp = 0; rp < fragment_rps && b.may_hold(1); ++rp) {
            ctx->print(ctx, " RP%u=", rp);
            if (!pimv2_addr_print(ctx, b, pimv2_unicast, raw_length))
                return false;
            // The hold time is asked of the capture after its label: a cut
            // there leaves the label.
            const pdu_span hold_time = b;
            if (!b.skip(2))
                return false;
            uint8_t priority = 0;
            ctx->print(ctx, ",holdtime=");
            if (!hold_time.has(ctx, 2))
                return false;
            print_relative_time(ctx, load_be_u16(hold_time.p));
            if (!b.read_u8(ctx, &priority))
                return false;
            ctx->print(ctx, ",prio=%u", priority);
            if (!b.skip(1))
                return false;
        }
        ctx->print(ctx, ")");
    }
    return true;
}

bool pimv2_assert_print(dissect_context* ctx, pdu_span& b, uint32_t raw_length)
{
    if (!prefixed_address(ctx, b, raw_length, " group=", pimv2_group) ||
        !prefixed_address(ctx, b, raw_length, " src=", pimv2_unicast) || !b.available(ctx, 8))
        return false;
    const uint32_t word = load_be_u32(b.p);
    if (word & 0x80000000)
        ctx->print(ctx, " RPT");
    ctx->print(ctx, " pref=%u", word & 0x7fffffff);
    ctx->print(ctx, " metric=%u", load_be_u32(b.p + 4));
    return true;
}

bool pimv2_candidate_rp_print(dissect_context* ctx, pdu_span& b, uint32_t raw_length)
{
    uint8_t prefixes = 0;
    uint8_t priority = 0;
    if (!b.read_u8(ctx, &prefixes))
        return false;
    ctx->print(ctx, " prefix-cnt=%u", prefixes);
    if (!b.read_u8(ctx, &priority))
        return false;
    ctx->print(ctx, " prio=%u", priority);
    // The hold time is asked of the capture after its label: a cut there
    // leaves the label.
    const pdu_span hold_time = b;
    if (!b.skip(2))
        return false;
    ctx->print(ctx, " holdtime=");
    if (!hold_time.has(ctx, 2))
        return false;
    print_relative_time(ctx, load_be_u16(hold_time.p));
    if (!prefixed_address(ctx, b, raw_length, " RP=", pimv2_unicast))
        return false;
    for (uint32_t i = 0; i < prefixes && b.may_hold(1); ++i) {
        ctx->print(ctx, " Group%u=", i);
        if (!pimv2_addr_print(ctx, b, pimv2_group, raw_length))
            return false;
    }
    return true;
}

bool pimv2_prune_refresh_print(dissect_context* ctx, pdu_span& b, uint32_t raw_length)
{
    if (!prefixed_address(ctx, b, raw_length, " src=", pimv2_unicast) ||
        !prefixed_address(ctx, b, raw_length, " grp=", pimv2_group) ||
        !prefixed_address(ctx, b, raw_length, " forwarder=", pimv2_unicast))
        return false;
    // The interval is asked of the capture after its label: a cut there
    // leaves the label.
    const pdu_span interval = b;
    if (!b.skip(2))
        return false;
    ctx->print(ctx, " TUNR ");
    if (!interval.has(ctx, 2))
        return false;
    print_relative_time(ctx, load_be_u16(interval.p));
    return true;
}

// A preference and a metric, each asked of both ends as it prints.
bool preference_metric_print(dissect_context* ctx, pdu_span& b, const char* word)
{
    if (!b.has(ctx, 4))
        return false;
    ctx->print(ctx, " %s pref=%u", word, load_be_u32(b.p));
    if (!b.has(ctx, 8))
        return false;
    ctx->print(ctx, " %s metric=%u", word, load_be_u32(b.p + 4));
    return b.skip(8);
}

bool pimv2_df_election_print(dissect_context* ctx, pdu_span& b, uint32_t raw_length, uint32_t subtype)
{
    ctx->print(ctx, "\n\t  %s,", value_name_string(pimv2_df_election_names, "Unknown", subtype));
    if (!prefixed_address(ctx, b, raw_length, " rpa=", pimv2_unicast))
        return false;
    if (!preference_metric_print(ctx, b, "sender"))
        return false;
    if (subtype != 3 && subtype != 4)
        return true;
    const char* word = subtype == 3 ? "offer" : "new winner";
    ctx->print(ctx, "\n\t  %s addr=", word);
    if (!pimv2_addr_print(ctx, b, pimv2_unicast, raw_length))
        return false;
    if (!preference_metric_print(ctx, b, word))
        return false;
    if (subtype == 3) {
        uint16_t interval = 0;
        if (!b.read_be_u16(ctx, &interval))
            return false;
        ctx->print(ctx, " interval %dms", interval);
    }
    return true;
}

// What a body printer that stopped early ends the message with: in a message
// captured whole only its own lengths can have stopped it; in one the
// capture or its carrier cuts, the marker.
void body_stop_print(dissect_context* ctx, const pdu_span& message)
{
    if (message.whole(ctx))
        print_invalid_marker(ctx);
    else
        print_truncation_marker(ctx);
}

// The message has been held to its 4-byte header.
void pimv2_checksum_print(dissect_context* ctx, const pdu_span& pim, uint32_t type, const ip_carrier& ip)
{
    const uint8_t* bp = pim.p;
    const uint32_t length = pim.left;
    const uint16_t checksum = load_be_u16(pim.at(ctx, 2, 2));
    ctx->print(ctx, ", cksum 0x%04x ", checksum);
    if (checksum == 0) {
        ctx->print(ctx, "(unverified)");
        return;
    }
    // A fragment holds only part of what the checksum covers.
    const auto whole_status = [&] { return pim.whole(ctx) ? pimv2_checksum_status(ctx, bp, ip, length) : 2; };
    int status;
    if (type == 1) {
        // Senders differ on whether a register's checksum covers the
        // encapsulated packet: the header and flag word first, then the whole.
        status = pimv2_checksum_status(ctx, bp, ip, 8);
        if (status == 1)
            status = whole_status();
    } else {
        status = whole_status();
    }
    ctx->print(ctx, "%s", status == 0 ? "(correct)" : status == 1 ? "(incorrect)" : "(unverified)");
}

void pimv2_print(dissect_context* ctx, const pdu_span& pim, const ip_carrier& ip)
{
    ctx->protocol_name = "pimv2";
    const uint32_t length = pim.left;
    if (!pim.may_hold(2)) {
        ctx->print(ctx, "[length %u < 2]", length);
        print_invalid_marker(ctx);
        return;
    }
    const uint8_t* head = pim.at(ctx, 0, 2);
    const uint32_t type = head[0] & 0x0f;
    const uint8_t second = head[1];
    const uint32_t raw_length = second & 0x0f; // 0 for encoded addresses
    if (raw_length != 0)
        ctx->print(ctx, ", RFC2117-encoding");
    if (!pim.may_hold(4)) {
        ctx->print(ctx, "[length %u < 4]", length);
        print_invalid_marker(ctx);
        return;
    }
    pimv2_checksum_print(ctx, pim, type, ip);
    // What follows the header. The message runs to its datagram's end, so
    // past a first fragment's end its walks go on, cut.
    pdu_span b = pim;
    (void)b.skip(4); // within it, as checked
    bool complete = true;
    switch (type) {
    case 0:
        complete = pimv2_hello_print(ctx, b, raw_length);
        break;
    case 1:
        complete = pimv2_register_print(ctx, b);
        break;
    case 2:
        complete = pimv2_register_stop_print(ctx, b, raw_length);
        break;
    case 3:
    case 6:
    case 7:
        complete = pimv2_join_prune_print(ctx, b, raw_length, type);
        break;
    case 4:
        complete = pimv2_bootstrap_print(ctx, b, raw_length);
        break;
    case 5:
        complete = pimv2_assert_print(ctx, b, raw_length);
        break;
    case 8:
        complete = pimv2_candidate_rp_print(ctx, b, raw_length);
        break;
    case 9:
        complete = pimv2_prune_refresh_print(ctx, b, raw_length);
        break;
    case 10:
        complete = pimv2_df_election_print(ctx, b, raw_length, second >> 4);
        break;
    default:
        ctx->print(ctx, " [type %u]", type);
        break;
    }
    if (!complete)
        body_stop_print(ctx, pim);
}

// Version-1 join/prune body; false when it stopped early.
bool pimv1_join_prune_print(dissect_context* ctx, pdu_span b)
{
    // The compact form is for one group and one source; anything else takes
    // the general form, field by field. The capture is asked for the bytes
    // that tell them apart, and for all of the compact form.
    const uint8_t* bp = b.p;
    if (b.may_hold(30) && b.has(ctx, 24) && bp[11] == 1 && load_be_u16(bp + 20) + load_be_u16(bp + 22) == 1 &&
        b.has(ctx, 30)) {
        ctx->print(ctx, " RPF %s ", ipaddr_string(ctx, bp));
        const uint16_t hold_time = load_be_u16(bp + 6);
        if (hold_time != 180) {
            ctx->print(ctx, "Hold ");
            print_relative_time(ctx, hold_time);
        }
        ctx->print(ctx, "%s (%s/%u, ", load_be_u16(bp + 20) != 0 ? "Join" : "Prune", ipaddr_string(ctx, bp + 26),
                   bp[25] & 0x3f);
        ctx->print(ctx, "%s", ipaddr_string(ctx, bp + 12));
        if (load_be_u32(bp + 16) != 0xffffffff)
            ctx->print(ctx, "/%s", ipaddr_string(ctx, bp + 16));
        ctx->print(ctx, ") %s%s %s", (bp[24] & 0x01) ? "Sparse" : "Dense", (bp[25] & 0x80) ? " WC" : "",
                   (bp[25] & 0x40) ? "RP" : "SPT");
        return true;
    }
    // Each field is tested against the body's length before it is read.
    if (!b.may_hold(4))
        return false;
    if (ctx->options.verbose >= 2)
        ctx->print(ctx, "\n");
    ctx->print(ctx, " Upstream Nbr: %s", ipaddr_string(ctx, b.take(ctx, 4)));
    // The label is out before the capture is asked for the hold time.
    const pdu_span hold_time = b;
    if (!b.skip(4))
        return false;
    if (ctx->options.verbose >= 2)
        ctx->print(ctx, "\n");
    ctx->print(ctx, " Hold time: ");
    if (!hold_time.has(ctx, 4))
        return false;
    print_relative_time(ctx, load_be_u16(hold_time.p + 2));
    if (ctx->options.verbose < 2)
        return true;
    const uint8_t* counts = b.take(ctx, 4);
    if (counts == nullptr)
        return false;
    for (uint32_t groups = counts[3]; groups > 0; --groups) {
        const uint8_t* group = b.take(ctx, 4);
        if (group == nullptr)
            return false;
        ctx->print(ctx, "\n\tGroup: %s", ipaddr_string(ctx, group));
        const uint8_t* mask = b.take(ctx, 4);
        if (mask == nullptr)
            return false;
        if (load_be_u32(mask) != 0xffffffff)
            ctx->print(ctx, "/%s", ipaddr_string(ctx, mask));
        uint16_t joined = 0;
        uint16_t pruned = 0;
        if (!b.may_hold(4) || !b.read_be_u16(ctx, &joined) || !b.read_be_u16(ctx, &pruned))
            return false;
        ctx->print(ctx, " joined: %u pruned: %u", joined, pruned);
        for (uint32_t i = 0; i < uint32_t{joined} + pruned; ++i) {
            const uint8_t* source = b.take(ctx, 6);
            if (source == nullptr)
                return false;
            const uint8_t mode = source[0];
            const uint8_t flags = source[1];
            ctx->print(ctx, "\n\t%s %s%s%s%s/%u", i < joined ? "Join " : "Prune", (mode & 0x01) ? "Sparse " : "Dense ",
                       (flags & 0x80) ? "WC " : "", (flags & 0x40) ? "RP " : "SPT ", ipaddr_string(ctx, source + 2),
                       flags & 0x3f);
        }
    }
    return true;
}

// The version-1 body by type; false when it stopped early. Its fields are
// not printed in their order: each print asks both ends for the furthest
// byte it reads.
bool pimv1_body_print(dissect_context* ctx, pdu_span pdu, uint32_t type)
{
    const uint8_t* bp = pdu.p;
    switch (type) {
    case 0:
        // The mode is shown only when the query holds it.
        if (pdu.may_hold(9) && pdu.has(ctx, 9)) {
            const uint32_t mode = bp[8] >> 4;
            switch (mode) {
            case 0:
                ctx->print(ctx, " Dense-mode");
                break;
            case 1:
                ctx->print(ctx, " Sparse-mode");
                break;
            case 2:
                ctx->print(ctx, " Sparse-Dense-mode");
                break;
            default:
                ctx->print(ctx, " mode-%u", mode);
                break;
            }
        }
        if (ctx->options.verbose) {
            ctx->print(ctx, " (Hold-time ");
            if (!pdu.has(ctx, 12))
                return false;
            print_relative_time(ctx, load_be_u16(bp + 10));
            ctx->print(ctx, ")");
        }
        break;
    case 1:
        if (!pdu.available(ctx, 28))
            return false;
        ctx->print(ctx, " for %s > %s", ipaddr_string(ctx, bp + 20), ipaddr_string(ctx, bp + 24));
        break;
    case 2:
        if (!pdu.has(ctx, 16))
            return false;
        ctx->print(ctx, " for %s > %s", ipaddr_string(ctx, bp + 8), ipaddr_string(ctx, bp + 12));
        break;
    case 4:
        if (ctx->options.verbose) {
            if (!pdu.has(ctx, 12))
                return false;
            ctx->print(ctx, " group %s", ipaddr_string(ctx, bp + 8));
            if (!pdu.has(ctx, 16))
                return false;
            if (load_be_u32(bp + 12) != 0xffffffff)
                ctx->print(ctx, "/%s", ipaddr_string(ctx, bp + 12));
            if (!pdu.has(ctx, 20))
                return false;
            ctx->print(ctx, " RP %s hold ", ipaddr_string(ctx, bp + 16));
            if (!pdu.has(ctx, 24))
                return false;
            print_relative_time(ctx, load_be_u16(bp + 22));
        }
        break;
    case 5: {
        if (!pdu.has(ctx, 20))
            return false;
        ctx->print(ctx, " for %s > %s", ipaddr_string(ctx, bp + 16), ipaddr_string(ctx, bp + 8));
        if (load_be_u32(bp + 12) != 0xffffffff)
            ctx->print(ctx, "/%s", ipaddr_string(ctx, bp + 12));
        if (!pdu.has(ctx, 28))
            return false;
        const uint32_t word = load_be_u32(bp + 20);
        ctx->print(ctx, " %s pref %u metric %u", (word & 0x80000000) ? "RP-tree" : "SPT", word & 0x7fffffff,
                   load_be_u32(bp + 24));
        break;
    }
    case 3:
    case 6:
    case 7:
        if (ctx->options.verbose) {
            pdu_span body = pdu;
            if (!body.skip(8))
                return false;
            return pimv1_join_prune_print(ctx, body);
        }
        break;
    default:
        break;
    }
    return true;
}

} // namespace

void pim_print(dissect_context* ctx, pdu_span pdu, const ip_carrier& ip)
{
    ctx->protocol_name = "pim";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    if (!pdu.has(ctx, 1))
        return print_invalid_marker(ctx);
    const uint8_t first = p[0];
    const uint32_t version = first >> 4;
    if (version != 2) {
        ctx->print(ctx, "PIMv%u, length %u", version, length);
        return;
    }
    const char* type_name = value_name_string(pimv2_type_names, "Unknown Type", first & 0x0f);
    if (ctx->options.verbose == 0) {
        ctx->print(ctx, "PIMv%u, %s, length %u", version, type_name, length);
        return;
    }
    ctx->print(ctx, "PIMv%u, length %u\n\t%s", version, length, type_name);
    pimv2_print(ctx, pdu, ip);
}

void pimv1_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "pimv1";
    const uint8_t* p = pdu.p;
    if (!pdu.has(ctx, 2))
        return print_invalid_marker(ctx);
    const uint8_t type = p[1];
    ctx->print(ctx, " %s", value_name_string(pimv1_type_names, "[type %u]", type));
    if (!pimv1_body_print(ctx, pdu, type)) {
        body_stop_print(ctx, pdu);
        return;
    }
    if (!pdu.has(ctx, 5))
        return print_invalid_marker(ctx);
    const uint32_t version = p[4] >> 4;
    if (version != 1)
        ctx->print(ctx, " [v%u]", version);
}

void cisco_autorp_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "cisco_autorp";
    const uint8_t* p = pdu.p;
    const uint32_t length = pdu.left;
    if (length < 8) {
        print_invalid_marker(ctx);
        return;
    }
    // The length holds the 8-byte head.
    if (!pdu.has(ctx, 1))
        return;
    const uint8_t type = p[0];
    ctx->print(ctx, " auto-rp ");
    if (type == 0x11)
        ctx->print(ctx, "candidate-advert");
    else if (type == 0x12)
        ctx->print(ctx, "mapping");
    else
        ctx->print(ctx, "type-0x%02x", type);
    if (!pdu.has(ctx, 4))
        return;
    const uint8_t rp_count = p[1];
    const uint16_t hold_time = load_be_u16(p + 2);
    ctx->print(ctx, " Hold ");
    if (hold_time == 0)
        ctx->print(ctx, "FOREVER");
    else
        print_relative_time(ctx, hold_time);
    static const char* const version_texts[] = {" PIMv?", " PIMv1", " PIMv2", " PIMv1+2"};
    // Fields past the message's length make it invalid; fields past the
    // capture unwind.
    pdu_span rest{p + 8, length - 8};
    for (uint32_t rp = 0; rp < rp_count; ++rp) {
        const uint8_t* address = rest.take(ctx, 4);
        if (address == nullptr) {
            print_invalid_marker(ctx);
            return;
        }
        ctx->print(ctx, " RP %s", ipaddr_string(ctx, address));
        uint8_t version = 0;
        if (!rest.read_u8(ctx, &version)) {
            print_invalid_marker(ctx);
            return;
        }
        ctx->print(ctx, "%s", version_texts[version & 0x03]);
        if (version & 0xfc)
            ctx->print(ctx, " [rsvd=0x%02x]", version & 0xfc);
        uint8_t groups = 0;
        if (!rest.read_u8(ctx, &groups)) {
            print_invalid_marker(ctx);
            return;
        }
        char separator = ' ';
        for (uint32_t g = 0; g < groups; ++g) {
            const uint8_t* group = rest.take(ctx, 6);
            if (group == nullptr) {
                print_invalid_marker(ctx);
                return;
            }
            const uint8_t flags = group[0];
            ctx->print(ctx, "%c%s%s/%u", separator, (flags & 0x01) ? "!" : "", ipaddr_string(ctx, group + 2), group[1]);
            if (flags & 0x02)
                ctx->print(ctx, " bidir");
            if (flags & 0xfc)
                ctx->print(ctx, "[rsvd=0x%02x]", flags & 0xfc);
            separator = ',';
        }
    }
}
