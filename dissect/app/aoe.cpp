// AoE: the version 1 header and, with -v, the arguments of its four commands.
#include "dissect/app/aoe.h"
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <iterator>

namespace
{

constexpr uint32_t aoev1_header_length = 10;
constexpr uint32_t aoev1_ata_length = 12;
constexpr uint32_t aoev1_query_config_length = 8;
constexpr uint32_t aoev1_mac_mask_length = 4;
constexpr uint32_t aoev1_directive_length = 8;
constexpr uint32_t aoev1_reserve_length = 2;
constexpr uint32_t aoev1_max_config_string_length = 1024;
constexpr uint8_t aoev1_error_flag = 0x04;

const value_name aoev1_flag_names[] = {
    {0x8, "Response"}, {0x4, "Error"}, {0x2, "MBZ-1"}, {0x1, "MBZ-0"}, {0, nullptr},
};

const value_name aoev1_error_names[] = {
    {1, "Unrecognized command code"},
    {2, "Bad argument parameter"},
    {3, "Device unavailable"},
    {4, "Config string present"},
    {5, "Unsupported version"},
    {6, "Target is reserved"},
    {0, nullptr},
};

const value_name aoev1_command_names[] = {
    {0, "Issue ATA Command"},
    {1, "Query Config Information"},
    {2, "MAC Mask List"},
    {3, "Reserve/Release"},
    {0, nullptr},
};

const value_name aoev1_aflag_names[] = {
    {0x80, "MBZ-7"}, {0x40, "Ext48"}, {0x20, "MBZ-5"}, {0x10, "Device"}, {0x08, "MBZ-3"},
    {0x04, "MBZ-2"}, {0x02, "Async"}, {0x01, "Write"}, {0, nullptr},
};

const value_name aoev1_ccmd_names[] = {
    {0, "read config string"}, {1, "test config string"},      {2, "test config string prefix"},
    {3, "set config string"},  {4, "force set config string"}, {0, nullptr},
};

const value_name aoev1_mcmd_names[] = {
    {0, "Read Mac Mask List"},
    {1, "Edit Mac Mask List"},
    {0, nullptr},
};

const value_name aoev1_merror_names[] = {
    {1, "Unspecified Error"},
    {2, "Bad DCmd directive"},
    {3, "Mask list full"},
    {0, nullptr},
};

const value_name aoev1_dcmd_names[] = {
    {0, "No Directive"},
    {1, "Add mac address to mask list"},
    {2, "Delete mac address from mask list"},
    {0, nullptr},
};

const value_name aoev1_rcmd_names[] = {
    {0, "Read reserve list"},
    {1, "Set reserve list"},
    {2, "Force set reserve list"},
    {0, nullptr},
};

constexpr const char* aoev1_unknown_format = "Unknown (0x%02x)";

// Fields are read one by one, so that a cut shows those before it.
uint8_t byte_at(dissect_context* ctx, const pdu_span& part, uint32_t offset)
{
    return *part.at(ctx, offset, 1);
}

void aoev1_ata_print(dissect_context* ctx, pdu_span s)
{
    pdu_span header;
    if (!s.sub(aoev1_ata_length, &header))
        return print_invalid_end(ctx, s.p, s.left);
    ctx->print(ctx, "\n\tAFlags: [%s]", flag_names_string(aoev1_aflag_names, "none", byte_at(ctx, header, 0)));
    ctx->print(ctx, ", Err/Feature: %u", byte_at(ctx, header, 1));
    ctx->print(ctx, ", Sector Count: %u", byte_at(ctx, header, 2));
    ctx->print(ctx, ", Cmd/Status: %u", byte_at(ctx, header, 3));
    for (uint32_t i = 0; i < 6; ++i)
        ctx->print(ctx, i == 0 ? "\n\tlba%u: %u" : ", lba%u: %u", i, byte_at(ctx, header, 4 + i));
    header.require(ctx, aoev1_ata_length);
    if (s.left > 0)
        ctx->print(ctx, "\n\tData: %u bytes", s.left);
}

void aoev1_query_config_print(dissect_context* ctx, pdu_span s)
{
    pdu_span header;
    if (!s.sub(aoev1_query_config_length, &header))
        return print_invalid_end(ctx, s.p, s.left);
    ctx->print(ctx, "\n\tBuffer Count: %u", load_be_u16(header.at(ctx, 0, 2)));
    ctx->print(ctx, ", Firmware Version: %u", load_be_u16(header.at(ctx, 2, 2)));
    ctx->print(ctx, ", Sector Count: %u", byte_at(ctx, header, 4));
    const uint8_t versions = byte_at(ctx, header, 5);
    ctx->print(ctx, ", AoE: %u, CCmd: %s", versions >> 4,
               value_name_string(aoev1_ccmd_names, aoev1_unknown_format, versions & 0x0f));
    const uint16_t string_length = load_be_u16(header.at(ctx, 6, 2));
    pdu_span string;
    if (string_length > aoev1_max_config_string_length || !s.sub(string_length, &string))
        return print_invalid_end(ctx, s.p, s.left);
    if (string.left == 0)
        return;
    ctx->print(ctx, "\n\tConfig String (length %u): ", string.left);
    print_packet_text_until(ctx, string.p, string.left, nullptr);
}

void aoev1_mac_mask_print(dissect_context* ctx, pdu_span s)
{
    pdu_span header;
    if (!s.sub(aoev1_mac_mask_length, &header))
        return print_invalid_end(ctx, s.p, s.left);
    ctx->print(ctx, "\n\tMCmd: %s", value_name_string(aoev1_mcmd_names, aoev1_unknown_format, byte_at(ctx, header, 1)));
    ctx->print(ctx, ", MError: %s",
               value_name_string(aoev1_merror_names, aoev1_unknown_format, byte_at(ctx, header, 2)));
    const uint8_t count = byte_at(ctx, header, 3);
    ctx->print(ctx, ", Dir Count: %u", count);
    pdu_span directives;
    if (!s.sub(aoev1_directive_length * count, &directives))
        return print_invalid_end(ctx, s.p, s.left);
    pdu_span directive;
    while (directives.sub(aoev1_directive_length, &directive)) {
        ctx->print(ctx, "\n\t DCmd: %s",
                   value_name_string(aoev1_dcmd_names, aoev1_unknown_format, byte_at(ctx, directive, 1)));
        ctx->print(ctx, ", Ethernet Address: %s", etheraddr_string(ctx, directive.at(ctx, 2, 6)));
    }
}

void aoev1_reserve_print(dissect_context* ctx, pdu_span s)
{
    constexpr uint32_t mac_length = 6;
    const pdu_span whole = s;
    pdu_span header;
    if (!s.sub(aoev1_reserve_length, &header) || s.left % mac_length != 0)
        return print_invalid_end(ctx, whole.p, whole.left);
    ctx->print(ctx, "\n\tRCmd: %s", value_name_string(aoev1_rcmd_names, aoev1_unknown_format, byte_at(ctx, header, 0)));
    const uint8_t count = byte_at(ctx, header, 1);
    ctx->print(ctx, ", NMacs: %u", count);
    if (s.left != mac_length * count)
        return print_invalid_end(ctx, s.p, s.left);
    pdu_span address;
    for (uint32_t i = 0; s.sub(mac_length, &address); ++i)
        ctx->print(ctx, "\n\tEthernet Address %u: %s", i, etheraddr_string(ctx, address.at(ctx, 0, 6)));
}

// Each gets what follows the common header.
using aoev1_command_printer = void (*)(dissect_context* ctx, pdu_span s);

// By command code.
constexpr aoev1_command_printer aoev1_command_printers[] = {
    aoev1_ata_print,
    aoev1_query_config_print,
    aoev1_mac_mask_print,
    aoev1_reserve_print,
};

void aoev1_print(dissect_context* ctx, const pdu_span pdu)
{
    // The header is read field by field; the commands get the rest.
    pdu_span s = pdu;
    pdu_span header;
    if (!s.sub(aoev1_header_length, &header))
        return print_invalid_end(ctx, pdu.p, pdu.left);
    const uint8_t flags = byte_at(ctx, header, 0) & 0x0f;
    ctx->print(ctx, ", Flags: [%s]", flag_names_string(aoev1_flag_names, "none", flags));
    if (ctx->options.verbose == 0)
        return;
    if ((flags & aoev1_error_flag) != 0)
        ctx->print(ctx, "\n\tError: %s", value_name_string(aoev1_error_names, "Invalid (%u)", byte_at(ctx, header, 1)));
    ctx->print(ctx, "\n\tMajor: 0x%04x", load_be_u16(header.at(ctx, 2, 2)));
    ctx->print(ctx, ", Minor: 0x%02x", byte_at(ctx, header, 4));
    const uint8_t command = byte_at(ctx, header, 5);
    ctx->print(ctx, ", Command: %s", value_name_string(aoev1_command_names, aoev1_unknown_format, command));
    ctx->print(ctx, ", Tag: 0x%08x", load_be_u32(header.at(ctx, 6, 4)));
    if (command < std::size(aoev1_command_printers))
        aoev1_command_printers[command](ctx, s);
}

} // namespace

void aoe_print(dissect_context* ctx, pdu_span pdu)
{
    ctx->protocol_name = "aoe";
    ctx->print(ctx, "AoE length %u", pdu.left);
    if (!pdu.has(ctx, 1)) {
        print_invalid_marker(ctx);
        return;
    }
    const uint8_t version = pdu.p[0] >> 4;
    ctx->print(ctx, ", Ver %u", version);
    if (version == 1)
        aoev1_print(ctx, pdu);
}
