// LLDP organisation-specific TLVs of IEEE 802.3, of LLDP-MED and of IANA.
#include "dissect/control/lldp_internal.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"

#include <cinttypes>
#include <iterator>

namespace
{

const value_name lldp_ieee8023_subtype_names[] = {
    {1, "MAC/PHY configuration/status"},
    {2, "Power via MDI"},
    {3, "Link aggregation"},
    {4, "Max frame size"},
    {0, nullptr},
};

const value_name lldp_autoneg_flag_names[] = {
    {0x01, "supported"},
    {0x02, "enabled"},
    {0, nullptr},
};

const value_name lldp_pmd_capability_names[] = {
    {0x4000, "10BASE-T hdx"},
    {0x2000, "10BASE-T fdx"},
    {0x1000, "100BASE-T4"},
    {0x0800, "100BASE-TX hdx"},
    {0x0400, "100BASE-TX fdx"},
    {0x0200, "100BASE-T2 hdx"},
    {0x0100, "100BASE-T2 fdx"},
    {0x0080, "Pause for fdx links"},
    {0x0040, "Asym PAUSE for fdx"},
    {0x0020, "Sym PAUSE for fdx"},
    {0x0010, "Asym and Sym PAUSE for fdx"},
    {0x0008, "1000BASE-{X LX SX CX} hdx"},
    {0x0004, "1000BASE-{X LX SX CX} fdx"},
    {0x0002, "1000BASE-T hdx"},
    {0x0001, "1000BASE-T fdx"},
    {0, nullptr},
};

const value_name lldp_mau_type_names[] = {
    {0, "Unknown"},
    {1, "AUI"},
    {2, "10BASE_5"},
    {3, "FOIRL"},
    {4, "10BASE2"},
    {5, "10BASET duplex mode unknown"},
    {6, "10BASEFP"},
    {7, "10BASEFB"},
    {8, "10BASEFL duplex mode unknown"},
    {9, "10BROAD36"},
    {10, "10BASET hdx"},
    {11, "10BASET fdx"},
    {12, "10BASEFL hdx"},
    {13, "10BASEFL fdx"},
    {14, "100BASET4"},
    {15, "100BASETX hdx"},
    {16, "100BASETX fdx"},
    {17, "100BASEFX hdx"},
    {18, "100BASEFX fdx"},
    {19, "100BASET2 hdx"},
    {20, "100BASET2 fdx"},
    {21, "1000BASEX hdx"},
    {22, "1000BASEX fdx"},
    {23, "1000BASELX hdx"},
    {24, "1000BASELX fdx"},
    {25, "1000BASESX hdx"},
    {26, "1000BASESX fdx"},
    {27, "1000BASECX hdx"},
    {28, "1000BASECX fdx"},
    {29, "1000BASET hdx"},
    {30, "1000BASET fdx"},
    {31, "10GBASEX"},
    {32, "10GBASELX4"},
    {33, "10GBASER"},
    {34, "10GBASEER"},
    {35, "10GBASELR"},
    {36, "10GBASESR"},
    {37, "10GBASEW"},
    {38, "10GBASEEW"},
    {39, "10GBASELW"},
    {40, "10GBASESW"},
    {0, nullptr},
};

const value_name lldp_mdi_power_flag_names[] = {
    {0x01, "PSE"}, {0x02, "supported"}, {0x04, "enabled"}, {0x08, "can be controlled"}, {0, nullptr},
};

const value_name lldp_mdi_power_pair_names[] = {
    {1, "signal"},
    {2, "spare"},
    {0, nullptr},
};

const value_name lldp_mdi_power_class_names[] = {
    {1, "class0"}, {2, "class1"}, {3, "class2"}, {4, "class3"}, {5, "class4"}, {0, nullptr},
};

const value_name lldp_med_subtype_names[] = {
    {1, "LLDP-MED Capabilities"},         {2, "Network policy"},
    {3, "Location identification"},       {4, "Extended power-via-MDI"},
    {5, "Inventory - hardware revision"}, {6, "Inventory - firmware revision"},
    {7, "Inventory - software revision"}, {8, "Inventory - serial number"},
    {9, "Inventory - manufacturer name"}, {10, "Inventory - model name"},
    {11, "Inventory - asset ID"},         {0, nullptr},
};

const value_name lldp_med_capability_names[] = {
    {0x01, "LLDP-MED capabilities"},
    {0x02, "network policy"},
    {0x04, "location identification"},
    {0x08, "extended power via MDI-PSE"},
    {0x10, "extended power via MDI-PD"},
    {0x20, "Inventory"},
    {0, nullptr},
};

const value_name lldp_med_device_type_names[] = {
    {1, "endpoint class 1"},
    {2, "endpoint class 2"},
    {3, "endpoint class 3"},
    {4, "network connectivity"},
    {0, nullptr},
};

const value_name lldp_med_application_names[] = {
    {1, "voice"},           {2, "voice signaling"},    {3, "guest voice"},     {4, "guest voice signaling"},
    {5, "softphone voice"}, {6, "video conferencing"}, {7, "streaming video"}, {8, "video signaling"},
    {0, nullptr},
};

const value_name lldp_med_policy_flag_names[] = {
    {0x80, "Unknown"},
    {0x40, "Tagged"},
    {0x20, "reserved"},
    {0, nullptr},
};

const value_name lldp_med_location_format_names[] = {
    {1, "coordinate-based LCI"},
    {2, "civic address LCI"},
    {3, "ECS ELIN"},
    {0, nullptr},
};

const value_name lldp_med_altitude_type_names[] = {
    {1, "meters"},
    {2, "floors"},
    {0, nullptr},
};

const value_name lldp_med_datum_names[] = {
    {1, "World Geodesic System 1984"},
    {2, "North American Datum 1983 (NAVD88)"},
    {3, "North American Datum 1983 (MLLW)"},
    {0, nullptr},
};

const value_name lldp_med_lci_what_names[] = {
    {0, "location of DHCP server"},
    {1, "location of the network element believed to be closest to the client"},
    {2, "location of the client"},
    {0, nullptr},
};

const value_name lldp_med_ca_type_names[] = {
    {1, "national subdivisions (state,canton,region,province,prefecture)"},
    {2, "county, parish, gun, district"},
    {3, "city, township, shi"},
    {4, "city division, borough, city district, ward chou"},
    {5, "neighborhood, block"},
    {6, "street"},
    {0, nullptr},
};

const value_name lldp_med_power_source_names[] = {
    {1, "PSE - primary power source"},
    {2, "local - backup power source"},
    {3, "PSE+local - reserved"},
    {0, nullptr},
};

const value_name lldp_med_power_priority_names[] = {
    {1, "critical"},
    {2, "high"},
    {3, "low"},
    {0, nullptr},
};

const value_name lldp_med_inventory_names[] = {
    {5, "Hardware revision"}, {6, "Firmware revision"}, {7, "Software revision"}, {8, "Serial number"},
    {9, "Manufacturer name"}, {10, "Model name"},       {11, "Asset ID"},         {0, nullptr},
};

const value_name lldp_iana_subtype_names[] = {
    {1, "MUD-URL"},
    {0, nullptr},
};

void mac_phy_print(dissect_context* ctx, pdu_span body)
{
    uint8_t autoneg;
    uint16_t pmd;
    uint16_t mau;
    if (!body.read_u8(ctx, &autoneg) || !body.read_be_u16(ctx, &pmd) || !body.read_be_u16(ctx, &mau))
        return;
    ctx->print(ctx, "\n\t    autonegotiation [%s] (0x%02x)",
               flag_names_string(lldp_autoneg_flag_names, "none", autoneg), autoneg);
    ctx->print(ctx, "\n\t    PMD autoneg capability [%s] (0x%04x)",
               flag_names_string(lldp_pmd_capability_names, "unknown", pmd), pmd);
    ctx->print(ctx, "\n\t    MAU type %s (0x%04x)", value_name_string(lldp_mau_type_names, "unknown", mau), mau);
}

void mdi_power_print(dissect_context* ctx, pdu_span body)
{
    const uint8_t* power = body.take(ctx, 3);
    if (power == nullptr)
        return;
    ctx->print(ctx, "\n\t    MDI power support [%s], power pair %s, power class %s",
               flag_names_string(lldp_mdi_power_flag_names, "none", power[0]),
               value_name_string(lldp_mdi_power_pair_names, "unknown", power[1]),
               value_name_string(lldp_mdi_power_class_names, "unknown", power[2]));
}

void max_frame_size_print(dissect_context* ctx, pdu_span body)
{
    uint16_t mtu;
    if (body.read_be_u16(ctx, &mtu))
        ctx->print(ctx, "\n\t    MTU size %u", mtu);
}

// Minimums count the bytes after the subtype.
constexpr lldp_subtype_printer ieee8023_printers[] = {
    {1, 5, mac_phy_print},
    {2, 3, mdi_power_print},
    {3, 5, lldp_aggregation_print},
    {4, 2, max_frame_size_print},
};

void med_capabilities_print(dissect_context* ctx, pdu_span body)
{
    uint16_t capabilities;
    uint8_t device_type;
    if (!body.read_be_u16(ctx, &capabilities) || !body.read_u8(ctx, &device_type))
        return;
    ctx->print(ctx, "\n\t    Media capabilities [%s] (0x%04x)",
               flag_names_string(lldp_med_capability_names, "none", capabilities), capabilities);
    ctx->print(ctx, "\n\t    Device type [%s] (0x%02x)",
               value_name_string(lldp_med_device_type_names, "unknown", device_type), device_type);
}

void network_policy_print(dissect_context* ctx, pdu_span body)
{
    uint8_t application;
    uint32_t policy;
    if (!body.read_u8(ctx, &application) || !body.read_be_u24(ctx, &policy))
        return;
    ctx->print(ctx, "\n\t    Application type [%s] (0x%02x)",
               value_name_string(lldp_med_application_names, "none", application), application);
    ctx->print(ctx, ", Flags [%s]", flag_names_string(lldp_med_policy_flag_names, "none", policy >> 16));
    ctx->print(ctx, "\n\t    Vlan id %u", (policy >> 9) & 0x0fff);
    ctx->print(ctx, ", L2 priority %u", (policy >> 6) & 7);
    ctx->print(ctx, ", DSCP value %u", policy & 0x3f);
}

void coordinate_lci_print(dissect_context* ctx, pdu_span body)
{
    const uint8_t* lci = body.take(ctx, 16);
    if (lci == nullptr)
        return;
    ctx->print(ctx, "\n\t    Latitude resolution %u, latitude value %" PRIu64, lci[0] >> 2, lldp_med_latlon_load(lci));
    ctx->print(ctx, "\n\t    Longitude resolution %u, longitude value %" PRIu64, lci[5] >> 2,
               lldp_med_latlon_load(lci + 5));
    const uint8_t altitude_byte = lci[10];
    const uint8_t altitude_type = altitude_byte >> 4;
    ctx->print(ctx, "\n\t    Altitude type %s (%u)",
               value_name_string(lldp_med_altitude_type_names, "unknown", altitude_type), altitude_type);
    const uint32_t altitude = load_be_u32(lci + 11);
    ctx->print(ctx, "\n\t    Altitude resolution %u, altitude value 0x%x", (altitude_byte & 0x0f) << 2 | altitude >> 30,
               altitude & 0x3fffffff);
    const uint8_t datum = lci[15];
    ctx->print(ctx, "\n\t    Datum %s (0x%02x)", value_name_string(lldp_med_datum_names, "unknown", datum), datum);
}

void civic_address_print(dissect_context* ctx, pdu_span body)
{
    uint8_t lci_length;
    pdu_span lci;
    if (!body.read_u8(ctx, &lci_length) || lci_length < 3 || !body.sub(lci_length, &lci))
        return;
    const uint8_t* head = lci.take(ctx, 3);
    if (head == nullptr)
        return;
    const uint8_t what = head[0];
    ctx->print(ctx, "\n\t    LCI length %u, LCI what %s (0x%02x), Country-code ", lci_length,
               value_name_string(lldp_med_lci_what_names, "unknown", what), what);
    print_packet_padded_text(ctx, head + 1, 2);

    pdu_span element;
    while (lci.left > 0) {
        const uint8_t* element_head = lci.take(ctx, 2);
        if (element_head == nullptr)
            return;
        const uint8_t type = element_head[0];
        const uint8_t element_length = element_head[1];
        ctx->print(ctx, "\n\t      CA type '%s' (%u), length %u: ",
                   value_name_string(lldp_med_ca_type_names, "unknown", type), type, element_length);
        if (type == 0 || element_length == 0 || !lci.sub(element_length, &element))
            return;
        print_packet_padded_text(ctx, element.p, element.left);
    }
}

void ecs_elin_print(dissect_context* ctx, pdu_span body)
{
    ctx->print(ctx, "\n\t    ECS ELIN id ");
    print_packet_padded_text(ctx, body.p, body.left);
}

// Minimums count the bytes after the location data format.
constexpr lldp_subtype_printer location_printers[] = {
    {1, 16, coordinate_lci_print},
    {2, 1, civic_address_print},
    {3, 0, ecs_elin_print},
};

void location_print(dissect_context* ctx, pdu_span body)
{
    uint8_t format;
    if (!body.read_u8(ctx, &format))
        return;
    ctx->print(ctx, "\n\t    Location data format %s (0x%02x)",
               value_name_string(lldp_med_location_format_names, "unknown", format), format);
    if (lldp_subtype_dispatch(ctx, location_printers, std::size(location_printers), format, body)) {
        ctx->print(ctx, "\n\t    Location ID ");
        print_unknown_data(ctx, body.p, "\n\t      ", body.left);
    }
}

void extended_power_print(dissect_context* ctx, pdu_span body)
{
    uint8_t b;
    uint16_t power;
    if (!body.read_u8(ctx, &b) || !body.read_be_u16(ctx, &power))
        return;
    ctx->print(ctx, "\n\t    Power type [%s]", (b >> 6) == 0 ? "PSE device" : "PD device");
    ctx->print(ctx, ", Power source [%s]", value_name_string(lldp_med_power_source_names, "none", (b >> 4) & 3));
    ctx->print(ctx, "\n\t    Power priority [%s] (0x%02x)",
               value_name_string(lldp_med_power_priority_names, "none", b & 0x0f), b & 0x0f);
    if (power <= 1023)
        ctx->print(ctx, ", Power %.1f Watts", static_cast<double>(static_cast<float>(power) / 10));
    else
        ctx->print(ctx, ", Power %u (Reserved)", power);
}

// The inventory subtypes share one printer and name their text by subtype.
template <uint8_t subtype> void inventory_print(dissect_context* ctx, pdu_span body)
{
    ctx->print(ctx, "\n\t  %s ", value_name_string(lldp_med_inventory_names, "unknown", subtype));
    print_packet_padded_text(ctx, body.p, body.left);
}

// Minimums count the bytes after the subtype.
constexpr lldp_subtype_printer med_printers[] = {
    {1, 3, med_capabilities_print}, {2, 4, network_policy_print}, {3, 1, location_print},
    {4, 3, extended_power_print},   {5, 0, inventory_print<5>},   {6, 0, inventory_print<6>},
    {7, 0, inventory_print<7>},     {8, 0, inventory_print<8>},   {9, 0, inventory_print<9>},
    {10, 0, inventory_print<10>},   {11, 0, inventory_print<11>},
};

void mud_url_print(dissect_context* ctx, pdu_span body)
{
    ctx->print(ctx, "\n\t  MUD-URL=");
    print_packet_text_until(ctx, body.p, body.left, nullptr);
}

constexpr lldp_subtype_printer iana_printers[] = {
    {1, 0, mud_url_print},
};

} // namespace

uint64_t lldp_med_latlon_load(const uint8_t* p)
{
    return uint64_t{p[0] & 3u} << 32 | load_be_u32(p + 1);
}

constexpr lldp_subtype_table lldp_ieee8023_subtypes = {lldp_ieee8023_subtype_names, ieee8023_printers,
                                                       std::size(ieee8023_printers), 4};

constexpr lldp_subtype_table lldp_med_subtypes = {lldp_med_subtype_names, med_printers, std::size(med_printers), 4};

constexpr lldp_subtype_table lldp_iana_subtypes = {lldp_iana_subtype_names, iana_printers, std::size(iana_printers), 8};
