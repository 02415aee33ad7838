// Names of values and flag sets from value_name tables, and the short names of
// IP protocols. Results live in rotating static buffers, so that several can
// be arguments of one print call.
#include "dissect/core/value_names.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

const char* value_name_format(const value_name* table, const char* default_format, uint32_t value, char* buffer,
                              size_t size)
{
    if (table != nullptr)
        for (; table->name != nullptr; ++table)
            if (table->value == value)
                return table->name;
    snprintf(buffer, size, default_format != nullptr ? default_format : "#%d", value);
    return buffer;
}

// The names are arguments of the callers' print calls, several to a call:
// they outlive this one in rotating static buffers.
const char* value_name_string(const value_name* table, const char* default_format, uint32_t value)
{
    static char buffers[4][128];
    static unsigned next;
    char* buffer = buffers[next];
    next = (next + 1) % 4;
    return value_name_format(table, default_format, value, buffer, sizeof buffers[0]);
}

const char* flag_names_join(const value_name* table, const char* default_format, uint32_t flags, const char* separator)
{
    static char buffer[1025];
    append_flag_names(text_builder(buffer), table, default_format, flags, separator).character('\0');
    return buffer;
}

const char* flag_names_concat(const value_name* table, const char* default_format, uint32_t flags)
{
    return flag_names_join(table, default_format, flags, "");
}

const char* flag_names_string(const value_name* table, const char* default_format, uint32_t flags)
{
    return flag_names_join(table, default_format, flags, ", ");
}

text_builder append_flag_names(text_builder t, const value_name* table, const char* default_format, uint32_t flags,
                               const char* separator)
{
    // The joined names are cut at this length, and a first name longer than
    // it gives the default instead.
    constexpr size_t most = 1024;
    char* const start = t.at;
    char* const limit = t.at + most;
    const size_t separator_length = strlen(separator);
    bool matched = false;
    for (const value_name* row = table; row != nullptr && row->name != nullptr; ++row) {
        if (row->value == 0 || (flags & row->value) != row->value)
            continue;
        if (matched)
            t.text(separator, std::min(separator_length, static_cast<size_t>(limit - t.at)));
        matched = true;
        const size_t length = strlen(row->name);
        if (t.at == start && length > most)
            break;
        t.text(row->name, std::min(length, static_cast<size_t>(limit - t.at)));
        if (t.at == limit)
            break;
    }
    if (t.at != start)
        return t;
    // Most defaults ("none") hold no conversion: no formatter for them.
    if (default_format != nullptr && strchr(default_format, '%') == nullptr)
        return t.text(default_format, std::min(strlen(default_format), most));
    char text[most + 1];
    const int written = snprintf(text, sizeof text, default_format != nullptr ? default_format : "#%08x", flags);
    return t.text(text, written < 0 ? 0 : std::min(static_cast<size_t>(written), most));
}

const char* index_name_string(const char* const* names, int count, const char* default_format, int index)
{
    static char buffer[128];
    if (index >= 0 && index < count && names[index] != nullptr)
        return names[index];
    snprintf(buffer, sizeof buffer, default_format != nullptr ? default_format : "#%d", index);
    return buffer;
}

const value_name* value_table_find(const value_table_entry* entries, size_t count, uint32_t key)
{
    if (key < count && entries[key].key == key)
        return entries[key].table;
    for (size_t i = 0; i < count; ++i)
        if (entries[i].key == key)
            return entries[i].table;
    return nullptr;
}

int netmask_to_prefix_len(uint32_t mask)
{
    for (int length = 32; length >= 0; --length) {
        uint32_t contiguous = length == 0 ? 0 : ~uint32_t{0} << (32 - length);
        if (mask == contiguous)
            return length;
    }
    return -1;
}

int ipv6_netmask_to_prefix_len(const uint8_t mask[16])
{
    static constexpr uint8_t leading_ones[] = {0x00, 0x80, 0xc0, 0xe0, 0xf0, 0xf8, 0xfc, 0xfe, 0xff};
    int length = 0;
    for (int i = 0; i < 16; ++i) {
        for (int bits = 0; bits <= 8; ++bits)
            if (mask[i] == leading_ones[bits])
                length += bits;
        if (mask[i] != 0xff)
            break;
    }
    return length;
}

int message_signature_check(dissect_context*, const uint8_t*, uint32_t, const uint8_t*, void (*)(void*), void*)
{
    return 3; // unchecked: signatures are not verified
}

const char* ip_proto_short_name(uint32_t protocol)
{
    return protocol < 256 ? ip_proto_short_names[protocol] : nullptr;
}

namespace
{
struct protocol_keyword {
    uint8_t number;
    const char* keyword;
};

constexpr protocol_keyword protocol_keywords[] = {
#define IP_PROTOCOL(identifier, number, keyword, name) {(number), (keyword)},
#define IP_PROTOCOL_UNNAMED(identifier, number, keyword) {(number), (keyword)},
#define IP_PROTOCOL_KEYWORD(number, keyword) {(number), (keyword)},
#include "capture/registries/ip_protocols.def"
};

struct protocol_name_array {
    const char* names[256];
};

constexpr protocol_name_array build_protocol_names()
{
    protocol_name_array a{};
    for (const protocol_keyword& p : protocol_keywords)
        a.names[p.number] = p.keyword;
    return a;
}

constexpr protocol_name_array protocol_names = build_protocol_names();
} // namespace

const char* const (&ip_proto_short_names)[256] = protocol_names.names;
