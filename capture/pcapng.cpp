// Reading pcapng files.
#include "capture/savefile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr uint32_t BLOCK_SECTION_HEADER = 0x0A0D0D0A;
constexpr uint32_t BLOCK_INTERFACE_DESCRIPTION = 1;
constexpr uint32_t BLOCK_PACKET = 2;
constexpr uint32_t BLOCK_SIMPLE_PACKET = 3;
constexpr uint32_t BLOCK_ENHANCED_PACKET = 6;

constexpr uint32_t BYTE_ORDER_MAGIC = 0x1A2B3C4D;
constexpr uint32_t BYTE_ORDER_MAGIC_SWAPPED = 0x4D3C2B1A;

constexpr uint32_t SHB_MINIMUM_LENGTH = 28;
constexpr uint32_t SHB_MAXIMUM_LENGTH = 1048576;
constexpr uint32_t INITIAL_BLOCK_MAXIMUM = 16777216;
// Room for the headers and options around the largest packet of a link type.
constexpr uint32_t BLOCK_OVERHEAD_ALLOWANCE = 131104;

constexpr uint16_t OPTION_END = 0;
constexpr uint16_t OPTION_IF_TSRESOL = 9;
constexpr uint16_t OPTION_IF_TSOFFSET = 14;

enum scale_type : uint32_t {
    SCALE_NONE = 0,
    SCALE_MULTIPLY = 1,
    SCALE_DIVIDE = 2,
    SCALE_POWER_OF_TWO_UP = 3,
    SCALE_POWER_OF_TWO_DOWN = 4,
};

struct pcapng_block_cursor {
    uint8_t* data;
    uint32_t left;
    uint32_t block_type;
};

struct pcapng_interface {
    uint32_t snapshot;
    uint64_t resolution;
    uint32_t scale_type;
    uint64_t scale_factor;
    int64_t offset;
};

// Regular files are read through stdio; pipes, FIFOs and terminals in blocks
// once the headers are read, when stdio's buffer was not in use before.
struct pcapng_private {
    uint64_t wanted_resolution;
    uint32_t largest_block;
    uint32_t interface_count;
    uint32_t capacity;
    pcapng_interface* interfaces;
    read_block block;
};

struct idb_fixed_part {
    uint16_t link_type;
    uint32_t snapshot;
};

int pcapng_read_bytes(header_source& source, void* destination, size_t n, bool end_allowed, char* errbuf)
{
    size_t got = read_header_bytes(source, destination, n);
    if (got == n)
        return 1;
    if (source.error != 0) {
        format_errno_message(errbuf, PCAP_ERRBUF_SIZE, source.error, "error reading dump file");
        return -1;
    }
    if (got == 0 && end_allowed && !source.broken)
        return 0;
    snprintf(errbuf, PCAP_ERRBUF_SIZE, "truncated pcapng dump file; tried to read %zu bytes, only got %zu", n, got);
    return -1;
}

uint32_t get32(const uint8_t* p, bool swapped)
{
    uint32_t value;
    memcpy(&value, p, sizeof value);
    return swapped ? swap32(value) : value;
}

uint16_t get16(const uint8_t* p, bool swapped)
{
    uint16_t value;
    memcpy(&value, p, sizeof value);
    return swapped ? swap16(value) : value;
}

// The length from a block's first 8 bytes, checked, with the buffer grown to
// hold the block; -1 with the error.
int pcapng_block_length(pcap_t* handle, const uint8_t* block_header, uint32_t* length, char* errbuf)
{
    pcapng_private* state = handle_private<pcapng_private>(handle);
    *length = get32(block_header + 4, handle->swapped);
    if (*length < 12) {
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "block in pcapng dump file has a length of %u < %zu", *length, size_t(12));
        return -1;
    }
    if (*length % 4 != 0) {
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "block in pcapng dump file has a length of %u that is not a multiple of 4",
                 *length);
        return -1;
    }
    if (*length > handle->buffer_size) {
        if (*length > state->largest_block) {
            snprintf(errbuf, PCAP_ERRBUF_SIZE, "pcapng block size %u > maximum %u", *length, state->largest_block);
            return -1;
        }
        void* grown = realloc(handle->buffer, *length);
        if (grown == nullptr) {
            snprintf(errbuf, PCAP_ERRBUF_SIZE, "out of memory");
            return -1;
        }
        handle->buffer = static_cast<uint8_t*>(grown);
        handle->buffer_size = *length;
    }
    return 1;
}

// The block of `length` bytes in the buffer, once its trailer agrees.
int pcapng_open_block(pcap_t* handle, uint32_t length, pcapng_block_cursor* cursor, char* errbuf)
{
    if (get32(handle->buffer + length - 4, handle->swapped) != length) {
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "block total length in header and trailer don't match");
        return -1;
    }
    cursor->data = handle->buffer + 8;
    cursor->left = length - 12;
    cursor->block_type = get32(handle->buffer, handle->swapped);
    return 1;
}

int pcapng_read_block(header_source& source, pcap_t* handle, pcapng_block_cursor* cursor, char* errbuf)
{
    uint8_t block_header[8];
    int status = pcapng_read_bytes(source, block_header, sizeof block_header, true, errbuf);
    if (status <= 0)
        return status;
    uint32_t length;
    if (pcapng_block_length(handle, block_header, &length, errbuf) < 0)
        return -1;
    memcpy(handle->buffer, block_header, sizeof block_header);
    if (pcapng_read_bytes(source, handle->buffer + 8, length - 8, false, errbuf) != 1)
        return -1;
    return pcapng_open_block(handle, length, cursor, errbuf);
}

// A short read from the block answered as pcapng_read_bytes answers one from
// stdio; a break that ended the wait takes nothing.
int pcapng_short_block(pcap_t* handle, read_block& block, size_t wanted, size_t got, bool end_allowed)
{
    if (block.broken)
        return PCAP_ERROR_BREAK;
    block.start = block.end;
    if (block.error != 0) {
        format_errno_message(handle->errbuf, PCAP_ERRBUF_SIZE, block.error, "error reading dump file");
        return -1;
    }
    if (got == 0 && end_allowed)
        return 0;
    snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "truncated pcapng dump file; tried to read %zu bytes, only got %zu",
             wanted, got);
    return -1;
}

// The whole block comes in before any of it is taken, so that a break leaves
// it unread.
int pcapng_take_block(pcap_t* handle, read_block& block, pcapng_block_cursor* cursor)
{
    size_t have = fill_block(block, 8);
    if (have < 8)
        return pcapng_short_block(handle, block, 8, have, true);
    uint32_t length;
    if (pcapng_block_length(handle, block.data + block.start, &length, handle->errbuf) < 0)
        return -1;
    have = fill_block(block, length);
    if (have < length)
        return pcapng_short_block(handle, block, length - 8, have - 8, false);
    memcpy(handle->buffer, block.data + block.start, length);
    block.start += length;
    return pcapng_open_block(handle, length, cursor, handle->errbuf);
}

uint8_t* pcapng_take_bytes(pcapng_block_cursor* cursor, uint32_t n, char* errbuf)
{
    if (cursor->left < n) {
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "block of type %u in pcapng dump file is too short", cursor->block_type);
        return nullptr;
    }
    uint8_t* taken = cursor->data;
    cursor->data += n;
    cursor->left -= n;
    return taken;
}

bool pcapng_take_option_header(pcap_t* handle, pcapng_block_cursor* cursor, uint16_t* code, uint16_t* length,
                               char* errbuf)
{
    const uint8_t* raw = pcapng_take_bytes(cursor, 4, errbuf);
    if (raw == nullptr)
        return false;
    *code = get16(raw, handle->swapped);
    *length = get16(raw + 2, handle->swapped);
    return true;
}

const uint8_t* pcapng_take_option_value(pcapng_block_cursor* cursor, uint16_t length, char* errbuf)
{
    return pcapng_take_bytes(cursor, (uint32_t(length) + 3) & ~3u, errbuf);
}

int pcapng_parse_idb_options(pcap_t* handle, pcapng_block_cursor* cursor, uint64_t* resolution, int64_t* offset,
                             int* power_of_two, char* errbuf)
{
    *resolution = 1000000;
    *power_of_two = 0;
    *offset = 0;
    bool have_resolution = false;
    bool have_offset = false;
    while (cursor->left > 0) {
        uint16_t code, length;
        if (!pcapng_take_option_header(handle, cursor, &code, &length, errbuf))
            return -1;
        const uint8_t* value = pcapng_take_option_value(cursor, length, errbuf);
        if (value == nullptr)
            return -1;
        switch (code) {
        case OPTION_END:
            if (length != 0) {
                snprintf(errbuf, PCAP_ERRBUF_SIZE,
                         "Interface Description Block has opt_endofopt option with length %u != 0", length);
                return -1;
            }
            return 0;
        case OPTION_IF_TSRESOL: {
            if (length != 1) {
                snprintf(errbuf, PCAP_ERRBUF_SIZE,
                         "Interface Description Block has if_tsresol option with length %u != 1", length);
                return -1;
            }
            if (have_resolution) {
                snprintf(errbuf, PCAP_ERRBUF_SIZE, "Interface Description Block has more than one if_tsresol option");
                return -1;
            }
            have_resolution = true;
            const unsigned v = value[0];
            if (v & 0x80) {
                const unsigned exponent = v & 0x7F;
                if (v & 0x40) {
                    snprintf(errbuf, PCAP_ERRBUF_SIZE,
                             "Interface Description Block if_tsresol option resolution 2^-%u is too high", exponent);
                    return -1;
                }
                *resolution = uint64_t(1) << exponent;
                *power_of_two = 1;
            } else {
                if (v >= 20) {
                    snprintf(errbuf, PCAP_ERRBUF_SIZE,
                             "Interface Description Block if_tsresol option resolution 10^-%u is too high", v);
                    return -1;
                }
                *resolution = 1;
                for (unsigned i = 0; i < v; ++i)
                    *resolution *= 10;
                *power_of_two = 0;
            }
            break;
        }
        case OPTION_IF_TSOFFSET: {
            if (length != 8) {
                snprintf(errbuf, PCAP_ERRBUF_SIZE,
                         "Interface Description Block has if_tsoffset option with length %u != 8", length);
                return -1;
            }
            if (have_offset) {
                snprintf(errbuf, PCAP_ERRBUF_SIZE, "Interface Description Block has more than one if_tsoffset option");
                return -1;
            }
            have_offset = true;
            uint64_t raw;
            memcpy(&raw, value, sizeof raw);
            *offset = static_cast<int64_t>(handle->swapped ? swap64(raw) : raw);
            break;
        }
        }
    }
    return 0;
}

bool pcapng_add_interface(pcap_t* handle, const idb_fixed_part* idb, pcapng_block_cursor* cursor, char* errbuf)
{
    pcapng_private* state = handle_private<pcapng_private>(handle);
    const uint32_t count = state->interface_count + 1;
    if (count > state->capacity) {
        if (state->capacity >= 0x80000000u) {
            snprintf(errbuf, PCAP_ERRBUF_SIZE, "more than %u interfaces in the file", 0x80000000u);
            return false;
        }
        const uint32_t capacity = state->capacity == 0 ? 1 : state->capacity * 2;
        void* grown = realloc(state->interfaces, sizeof(pcapng_interface) * size_t(capacity));
        if (grown == nullptr) {
            snprintf(errbuf, PCAP_ERRBUF_SIZE, "out of memory for per-interface information (%u interfaces)", count);
            return false;
        }
        state->interfaces = static_cast<pcapng_interface*>(grown);
        state->capacity = capacity;
    }
    state->interface_count = count;
    pcapng_interface& entry = state->interfaces[count - 1];
    entry = pcapng_interface{};
    entry.snapshot = idb->snapshot;

    int power_of_two;
    if (pcapng_parse_idb_options(handle, cursor, &entry.resolution, &entry.offset, &power_of_two, errbuf) == -1)
        return false;

    const uint64_t wanted = state->wanted_resolution;
    const uint64_t resolution = entry.resolution;
    if (wanted == resolution) {
        entry.scale_type = SCALE_NONE;
    } else if (wanted < resolution) {
        entry.scale_type = power_of_two ? SCALE_POWER_OF_TWO_DOWN : SCALE_DIVIDE;
        entry.scale_factor = resolution / wanted;
    } else {
        entry.scale_type = power_of_two ? SCALE_POWER_OF_TWO_UP : SCALE_MULTIPLY;
        entry.scale_factor = wanted / resolution;
    }
    return true;
}

bool take_idb_fixed_part(pcap_t* handle, pcapng_block_cursor* cursor, idb_fixed_part* idb, char* errbuf)
{
    const uint8_t* raw = pcapng_take_bytes(cursor, 8, errbuf);
    if (raw == nullptr)
        return false;
    idb->link_type = get16(raw, handle->swapped);
    idb->snapshot = get32(raw + 4, handle->swapped);
    return true;
}

void pcapng_cleanup(pcap_t* handle)
{
    pcapng_private* state = handle_private<pcapng_private>(handle);
    free(state->interfaces);
    state->interfaces = nullptr;
    state->interface_count = 0;
    state->capacity = 0;
    free(state->block.data);
    state->block = {};
    pcap_file_cleanup(handle);
}

// The fraction of a second in the wanted units. The power-of-two forms go
// through 128 bits: the fraction can be as large as 2^63.
uint64_t scale_fraction(const pcapng_interface& interface, uint64_t wanted, uint64_t fraction)
{
    switch (interface.scale_type) {
    case SCALE_MULTIPLY:
        return fraction * interface.scale_factor;
    case SCALE_DIVIDE:
        return fraction / interface.scale_factor;
    case SCALE_POWER_OF_TWO_UP:
    case SCALE_POWER_OF_TWO_DOWN:
        return static_cast<uint64_t>(static_cast<unsigned __int128>(fraction) * wanted / interface.resolution);
    }
    return fraction;
}

} // namespace

struct packet_fields {
    uint32_t interface_id;
    uint64_t time_stamp;
    uint32_t captured_length;
    uint32_t original_length;
};

namespace
{

// Fills fields for a packet block; 1 for a packet, 0 to go on, -1 on error.
int pcapng_interpret_block(pcap_t* handle, pcapng_block_cursor* cursor, packet_fields* packet)
{
    pcapng_private* state = handle_private<pcapng_private>(handle);
    char* errbuf = handle->errbuf;
    const bool swapped = handle->swapped;
    switch (cursor->block_type) {
    case BLOCK_ENHANCED_PACKET: {
        const uint8_t* raw = pcapng_take_bytes(cursor, 20, errbuf);
        if (raw == nullptr)
            return -1;
        packet->interface_id = get32(raw, swapped);
        packet->time_stamp = uint64_t(get32(raw + 4, swapped)) << 32 | get32(raw + 8, swapped);
        packet->captured_length = get32(raw + 12, swapped);
        packet->original_length = get32(raw + 16, swapped);
        return 1;
    }
    case BLOCK_SIMPLE_PACKET: {
        const uint8_t* raw = pcapng_take_bytes(cursor, 4, errbuf);
        if (raw == nullptr)
            return -1;
        packet->original_length = get32(raw, swapped);
        const uint32_t snapshot = static_cast<uint32_t>(handle->snapshot);
        packet->captured_length = packet->original_length < snapshot ? packet->original_length : snapshot;
        packet->interface_id = 0;
        packet->time_stamp = 0;
        return 1;
    }
    case BLOCK_PACKET: {
        const uint8_t* raw = pcapng_take_bytes(cursor, 20, errbuf);
        if (raw == nullptr)
            return -1;
        packet->interface_id = get16(raw, swapped);
        packet->time_stamp = uint64_t(get32(raw + 4, swapped)) << 32 | get32(raw + 8, swapped);
        packet->captured_length = get32(raw + 12, swapped);
        packet->original_length = get32(raw + 16, swapped);
        return 1;
    }
    case BLOCK_INTERFACE_DESCRIPTION: {
        idb_fixed_part idb;
        if (!take_idb_fixed_part(handle, cursor, &idb, errbuf))
            return -1;
        if (file_linktype_to_dlt(idb.link_type) != handle->link_type) {
            snprintf(errbuf, PCAP_ERRBUF_SIZE,
                     "an interface has a type %u different from the type of the first interface", idb.link_type);
            return -1;
        }
        if (snaplen_or_link_maximum(handle->link_type, idb.snapshot) != handle->snapshot) {
            snprintf(errbuf, PCAP_ERRBUF_SIZE,
                     "an interface has a snapshot length %u different from the snapshot length of the first interface",
                     idb.snapshot);
            return -1;
        }
        return pcapng_add_interface(handle, &idb, cursor, errbuf) ? 0 : -1;
    }
    case BLOCK_SECTION_HEADER: {
        const uint8_t* raw = pcapng_take_bytes(cursor, 16, errbuf);
        if (raw == nullptr)
            return -1;
        const uint32_t magic = get32(raw, swapped);
        const uint16_t major = get16(raw + 4, swapped);
        if (magic == BYTE_ORDER_MAGIC) {
            if (major != 1) {
                snprintf(errbuf, PCAP_ERRBUF_SIZE, "unknown pcapng savefile major version number %u", major);
                return -1;
            }
            // A new section numbers its interfaces afresh.
            state->interface_count = 0;
            return 0;
        }
        if (magic == BYTE_ORDER_MAGIC_SWAPPED)
            snprintf(errbuf, PCAP_ERRBUF_SIZE, "the file has sections with different byte orders");
        else
            snprintf(errbuf, PCAP_ERRBUF_SIZE, "the file has a section with a bad byte order magic field");
        return -1;
    }
    }
    return 0;
}

int pcapng_next_record(pcap_t* handle, pcap_packet_header* header, uint8_t** bytes)
{
    pcapng_private* state = handle_private<pcapng_private>(handle);
    pcapng_block_cursor cursor;
    packet_fields packet;
    header_source stdio = {handle->savefile, false, 0, false};
    for (;;) {
        int status = state->block.data != nullptr ? pcapng_take_block(handle, state->block, &cursor)
                                                  : pcapng_read_block(stdio, handle, &cursor, handle->errbuf);
        if (status <= 0)
            return status;
        status = pcapng_interpret_block(handle, &cursor, &packet);
        if (status < 0)
            return -1;
        if (status == 1)
            break;
    }
    if (packet.interface_id >= state->interface_count) {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE,
                 "a packet arrived on interface %u, but there's no Interface Description Block for that interface",
                 packet.interface_id);
        return -1;
    }
    if (packet.captured_length > static_cast<uint32_t>(handle->snapshot)) {
        snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "invalid packet capture length %u, bigger than snaplen of %d",
                 packet.captured_length, handle->snapshot);
        return -1;
    }
    const pcapng_interface& interface = state->interfaces[packet.interface_id];
    const uint64_t whole = packet.time_stamp / interface.resolution;
    const uint64_t fraction = packet.time_stamp % interface.resolution;
    // Unsigned so that a huge offset wraps instead of overflowing.
    header->seconds = static_cast<int64_t>(whole + static_cast<uint64_t>(interface.offset));
    header->subseconds = static_cast<int64_t>(scale_fraction(interface, state->wanted_resolution, fraction));
    header->captured_length = packet.captured_length;
    header->original_length = packet.original_length;

    uint8_t* data = pcapng_take_bytes(&cursor, packet.captured_length, handle->errbuf);
    if (data == nullptr)
        return -1;
    fix_pseudo_header(handle->link_type, handle->swapped, header, data);
    *bytes = data;
    return 1;
}

// Reads up to the first interface description, which fixes the link type
// and snapshot length of the whole file.
bool read_to_first_interface(pcap_t* handle, header_source& source, char* errbuf)
{
    pcapng_private* state = handle_private<pcapng_private>(handle);
    pcapng_block_cursor cursor;
    for (;;) {
        int status = pcapng_read_block(source, handle, &cursor, errbuf);
        if (status < 0)
            return false;
        if (status == 0) {
            snprintf(errbuf, PCAP_ERRBUF_SIZE, "the capture file has no Interface Description Blocks");
            return false;
        }
        switch (cursor.block_type) {
        case BLOCK_PACKET:
        case BLOCK_SIMPLE_PACKET:
        case BLOCK_ENHANCED_PACKET:
            snprintf(errbuf, PCAP_ERRBUF_SIZE,
                     "the capture file has a packet block before any Interface Description Blocks");
            return false;
        case BLOCK_INTERFACE_DESCRIPTION: {
            idb_fixed_part idb;
            if (!take_idb_fixed_part(handle, &cursor, &idb, errbuf))
                return false;
            if (!pcapng_add_interface(handle, &idb, &cursor, errbuf))
                return false;
            handle->link_type = file_linktype_to_dlt(idb.link_type);
            handle->snapshot = snaplen_or_link_maximum(handle->link_type, idb.snapshot);
            handle->link_type_extension = 0;
            const uint32_t largest = uint32_t(max_snaplen_for_link_type(handle->link_type)) + BLOCK_OVERHEAD_ALLOWANCE;
            if (state->largest_block < largest)
                state->largest_block = largest;
            return true;
        }
        }
    }
}

} // namespace

pcap_t* probe_pcapng_header(uint32_t magic, header_source& source, unsigned precision, char* errbuf, int* failed)
{
    if (magic != BLOCK_SECTION_HEADER)
        return nullptr;
    uint8_t raw[8];
    size_t got = read_header_bytes(source, raw, sizeof raw);
    if (got != sizeof raw) {
        if (source.error != 0) {
            format_errno_message(errbuf, PCAP_ERRBUF_SIZE, source.error, "error reading dump file");
            *failed = 1;
        }
        return nullptr;
    }
    uint32_t length, byte_order;
    memcpy(&length, raw, 4);
    memcpy(&byte_order, raw + 4, 4);
    bool swapped;
    if (byte_order == BYTE_ORDER_MAGIC) {
        swapped = false;
    } else if (byte_order == BYTE_ORDER_MAGIC_SWAPPED) {
        swapped = true;
        length = swap32(length);
    } else {
        return nullptr;
    }

    *failed = 1;
    if (length < SHB_MINIMUM_LENGTH || length > SHB_MAXIMUM_LENGTH) {
        snprintf(errbuf, PCAP_ERRBUF_SIZE,
                 "Section Header Block in pcapng dump file has invalid length %zu < _%u_ < %u (BT_SHB_INSANE_MAX)",
                 size_t(SHB_MINIMUM_LENGTH), length, SHB_MAXIMUM_LENGTH);
        return nullptr;
    }
    pcap_t* handle =
        allocate_savefile_handle(errbuf, handle_size_with<pcapng_private>(), handle_private_offset<pcapng_private>());
    if (handle == nullptr)
        return nullptr;
    pcapng_private* state = handle_private<pcapng_private>(handle);
    handle->cleanup_op = pcapng_cleanup;
    handle->swapped = swapped;
    switch (precision) {
    case PCAP_TSTAMP_PRECISION_MICRO:
        state->wanted_resolution = 1000000;
        break;
    case PCAP_TSTAMP_PRECISION_NANO:
        state->wanted_resolution = 1000000000;
        break;
    default:
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "unknown time stamp resolution %u", precision);
        pcap_close(handle);
        return nullptr;
    }
    handle->tstamp_precision = static_cast<int32_t>(precision);

    handle->buffer_size = length > 2048 ? length : 2048;
    handle->buffer = static_cast<uint8_t*>(malloc(handle->buffer_size));
    if (handle->buffer == nullptr) {
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "out of memory");
        pcap_close(handle);
        return nullptr;
    }
    state->largest_block = INITIAL_BLOCK_MAXIMUM;

    uint32_t block_header[3] = {magic, swapped ? swap32(length) : length, byte_order};
    memcpy(handle->buffer, block_header, sizeof block_header);
    if (pcapng_read_bytes(source, handle->buffer + 12, length - 12, false, errbuf) != 1) {
        pcap_close(handle);
        return nullptr;
    }
    const uint16_t major = get16(handle->buffer + 12, swapped);
    const uint16_t minor = get16(handle->buffer + 14, swapped);
    if (!(major == 1 && (minor == 0 || minor == 2))) {
        snprintf(errbuf, PCAP_ERRBUF_SIZE, "unsupported pcapng savefile version %u.%u", major, minor);
        pcap_close(handle);
        return nullptr;
    }
    handle->version_major = major;
    handle->version_minor = minor;

    if (!read_to_first_interface(handle, source, errbuf)) {
        pcap_close(handle);
        return nullptr;
    }
    handle->next_packet_op = pcapng_next_record;
    use_read_block(handle, source.stream, &state->block, false, source.waits);
    *failed = 0;
    return handle;
}
