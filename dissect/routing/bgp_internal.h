// BGP pieces shared between the message printers, the UPDATE walk, the
// multiprotocol NLRI decoders and the extended communities.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "dissect/core/span.h"
#include "dissect/core/value_names.h"
#include "dissect/routing/bgp_prefix.h"

extern const value_name bgp_safi_names[];

// Text buffer of each decoded prefix or NLRI item.
constexpr size_t bgp_prefix_text_size = 164;
// Holds the longest AS number text, eleven characters and the terminator.
constexpr size_t as_number_text_size = 12;

// Writes at the end of the text already in a caller buffer; what does not
// fit is cut, and once the buffer is full nothing more is written.
struct bgp_text {
    char* data;
    size_t size;
    size_t used = 0;

    bgp_text(char* buffer, size_t buffer_size, bool keep) : data(buffer), size(buffer_size)
    {
        if (size == 0)
            return;
        if (keep)
            used = strnlen(data, size - 1);
        data[used] = '\0';
    }

    // Picks up text that another writer appended to the same buffer.
    void refresh() { used = size == 0 ? 0 : strnlen(data, size - 1); }

    void append(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (used + 1 >= size)
            return;
        va_list args;
        va_start(args, format);
        int n = vsnprintf(data + used, size - used, format, args);
        va_end(args);
        if (n < 0) {
            // An encoding error closes the buffer as a cut piece does.
            data[used] = '\0';
            used = size - 1;
            return;
        }
        used = used + static_cast<size_t>(n) < size - 1 ? used + static_cast<size_t>(n) : size - 1;
    }
};

// Message printers, each given the whole message (its header included),
// captured whole.
void bgp_message_print(dissect_context* ctx, pdu_span message);
void bgp_open_message_print(dissect_context* ctx, pdu_span message);
void bgp_capability_list_print(dissect_context* ctx, pdu_span list);
void bgp_notification_message_print(dissect_context* ctx, pdu_span message);
void bgp_route_refresh_message_print(dissect_context* ctx, pdu_span message);
void bgp_update_message_print(dissect_context* ctx, pdu_span message);

// One attribute's value; false when the caller is to report truncation.
bool bgp_path_attribute_print(dissect_context* ctx, uint8_t type, pdu_span value, int depth);
// The size of the AS numbers of an AS path (2 or 4).
uint32_t as_path_as_size(dissect_context* ctx, uint8_t type, pdu_span path);

// Item decoders used only by the multiprotocol dispatch: bytes used, or -1
// (impossible length), -2 (too short or not captured), -3 (does not fit).
// They read from the span of what is left, which holds each item; the plain
// IPv4 and IPv6 ones (bgp_prefix.h) serve here too.
int decode_labeled_ipv4_prefix(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size);
int decode_labeled_ipv6_prefix(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size);
int decode_labeled_vpn_ipv4_prefix(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size);
int decode_labeled_vpn_ipv6_prefix(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size);
int decode_nsap_prefix(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size);
int decode_labeled_vpn_nsap_prefix(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size);

// Multiprotocol reachability.
int mp_afi_safi_print(dissect_context* ctx, pdu_span attribute, uint16_t* afi, uint8_t* safi);
bool nlri_has_path_ids(dissect_context* ctx, pdu_span nlri, uint32_t max_bits);
int decode_nlri_by_afi_safi(dissect_context* ctx, uint16_t afi, uint8_t safi, pdu_span item, char* buffer, size_t size,
                            bool ipv4_path_ids, bool ipv6_path_ids);
int decode_mdt_nlri(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size);
int decode_mvpn_nlri(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size);
int decode_l2vpn_nlri(dissect_context* ctx, const pdu_span& item, char* buffer, size_t size);
int decode_route_target_nlri(dissect_context* ctx, const pdu_span& item);
// These write into the caller's buffer.
constexpr size_t vpn_address_text_size = 40;
const char* vpn_address_string(dissect_context* ctx, const uint8_t* p, uint32_t bits,
                               char (&text)[vpn_address_text_size]);
// The bytes of the source and group used from the route's span; 0 when the
// source does not fit in it.
uint32_t multicast_source_group_append(dissect_context* ctx, pdu_span route, char* buffer, size_t size);
constexpr size_t route_target_text_size = 61;
const char* route_target_prefix_string(dissect_context* ctx, const uint8_t* copy, uint32_t bits,
                                       char (&text)[route_target_text_size]);
// The values of attributes 14 and 15; false when the caller is to report truncation.
bool mp_reach_nlri_print(dissect_context* ctx, pdu_span attribute);
bool mp_unreach_nlri_print(dissect_context* ctx, pdu_span attribute);

// Extended communities (attribute 16); false when the caller is to report truncation.
bool extended_communities_print(dissect_context* ctx, pdu_span communities);
