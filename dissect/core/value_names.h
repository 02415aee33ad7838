// Value names and printing helpers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dissect/core/context.h"
#include "dissect/core/text_builder.h"

struct value_name {
    uint32_t value;
    const char* name;
};

struct value_table_entry {
    uint32_t key;
    const value_name* table;
};

const char* value_name_format(const value_name* table, const char* default_format, uint32_t value, char* buffer,
                              size_t size);
const char* value_name_string(const value_name* table, const char* default_format, uint32_t value);
const char* flag_names_join(const value_name* table, const char* default_format, uint32_t flags, const char* separator);
const char* flag_names_concat(const value_name* table, const char* default_format, uint32_t flags);
const char* flag_names_string(const value_name* table, const char* default_format, uint32_t flags);
// The names of the flags set, joined by the separator and cut at 1024 bytes,
// or the default, written at t; its end. flag_names_join's text.
text_builder append_flag_names(text_builder t, const value_name* table, const char* default_format, uint32_t flags,
                               const char* separator = ", ");
const char* index_name_string(const char* const* names, int count, const char* default_format, int index);
const value_name* value_table_find(const value_table_entry* entries, size_t count, uint32_t key);

void print_escaped_char(dissect_context* ctx, int c);
void print_escaped_cstring(dissect_context* ctx, const char* s);
void print_packet_text(dissect_context* ctx, const uint8_t* p, uint32_t n);
void print_packet_padded_text(dissect_context* ctx, const uint8_t* p, uint32_t n);
// Each byte as "%02x", no separators; unwinds after what is captured.
void print_packet_hex(dissect_context* ctx, const uint8_t* p, uint32_t n);
void print_protocol_name(dissect_context* ctx);
void print_protocol_name_upper(dissect_context* ctx);
// " (invalid)", then an unwind unless the `remaining` bytes at p are captured:
// the ending of messages whose rest is left undecoded.
void print_invalid_end(dissect_context* ctx, const uint8_t* p, uint32_t remaining);
bool print_unknown_data(dissect_context* ctx, const uint8_t* p, const char* prefix, uint32_t length);
int netmask_to_prefix_len(uint32_t mask);
int ipv6_netmask_to_prefix_len(const uint8_t mask[16]);
extern const char* const (&ip_proto_short_names)[256];
const char* ip_proto_short_name(uint32_t protocol);
int message_signature_check(dissect_context* ctx, const uint8_t* message, uint32_t length, const uint8_t* signature,
                            void (*clear_signature)(void* argument), void* argument);
