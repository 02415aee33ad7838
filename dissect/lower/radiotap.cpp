// Radio information headers in front of 802.11 frames: radiotap (a walk over
// presence bitmaps of naturally aligned fields), AVS and Prism.
#include "dissect/lower/radiotap.h"
#include "dissect/core/field_cursor.h"
#include "dissect/core/value_names.h"
#include "dissect/lower/ieee802_11_internal.h"

#include <cinttypes>
#include <iterator>

namespace
{

constexpr uint32_t radiotap_fixed_length = 8;
constexpr uint32_t avs_minimum_length = 8;
constexpr uint32_t prism_header_length = 144;
constexpr uint32_t prism_avs_code_v1 = 0x80211001;
constexpr uint32_t prism_avs_code_v2 = 0x80211002;

constexpr uint32_t presence_radiotap_next = 1u << 29;
constexpr uint32_t presence_vendor_next = 1u << 30;
constexpr uint32_t presence_extended = 1u << 31;
// Bits at and above this one steer the walk instead of naming fields.
constexpr uint32_t presence_first_control_bit = 29;

enum : uint32_t {
    field_tsft = 0,
    field_flags = 1,
    field_rate = 2,
    field_channel = 3,
    field_fhss = 4,
    field_dbm_antenna_signal = 5,
    field_dbm_antenna_noise = 6,
    field_lock_quality = 7,
    field_tx_attenuation = 8,
    field_db_tx_attenuation = 9,
    field_dbm_tx_power = 10,
    field_antenna = 11,
    field_db_antenna_signal = 12,
    field_db_antenna_noise = 13,
    field_rx_flags = 14,
    field_xchannel = 18,
    field_mcs = 19,
    field_ampdu_status = 20,
    field_vht = 21,
};

// The Flags field's bits; the last two steer the frame printer.
constexpr uint8_t flag_fcs_at_end = 0x10;
constexpr uint8_t flag_data_pad = 0x20;

constexpr value_name radiotap_flag_words[] = {
    {0x01, "cfp "}, {0x02, "short preamble "}, {0x04, "wep "}, {0x08, "fragmented "}, {0x40, "bad-fcs "}, {0, nullptr},
};

constexpr uint8_t mcs_known_bandwidth = 0x01;
constexpr uint8_t mcs_known_index = 0x02;
constexpr uint8_t mcs_known_guard_interval = 0x04;
constexpr uint8_t mcs_known_format = 0x08;
constexpr uint8_t mcs_known_fec = 0x10;
constexpr uint8_t mcs_known_stbc = 0x20;
constexpr uint8_t mcs_flag_short_gi = 0x04;
constexpr uint8_t mcs_flag_greenfield = 0x08;
constexpr uint8_t mcs_flag_ldpc = 0x10;
constexpr uint32_t mcs_highest_rated_index = 76;

constexpr uint16_t vht_known_guard_interval = 0x0004;
constexpr uint16_t vht_known_bandwidth = 0x0040;
constexpr uint8_t vht_flag_short_gi = 0x04;

// HT data rates in Mb/s by [MCS index][40 MHz][short guard interval].
constexpr float ieee802_11_ht_rate_table[][2][2] = {
    /*  0 */ {{6.5f, 7.2f}, {13.5f, 15.0f}},
    /*  1 */ {{13.0f, 14.4f}, {27.0f, 30.0f}},
    /*  2 */ {{19.5f, 21.7f}, {40.5f, 45.0f}},
    /*  3 */ {{26.0f, 28.9f}, {54.0f, 60.0f}},
    /*  4 */ {{39.0f, 43.3f}, {81.0f, 90.0f}},
    /*  5 */ {{52.0f, 57.8f}, {108.0f, 120.0f}},
    /*  6 */ {{58.5f, 65.0f}, {121.5f, 135.0f}},
    /*  7 */ {{65.0f, 72.2f}, {135.0f, 150.0f}},
    /*  8 */ {{13.0f, 14.4f}, {27.0f, 30.0f}},
    /*  9 */ {{26.0f, 28.9f}, {54.0f, 60.0f}},
    /* 10 */ {{39.0f, 43.3f}, {81.0f, 90.0f}},
    /* 11 */ {{52.0f, 57.8f}, {108.0f, 120.0f}},
    /* 12 */ {{78.0f, 86.7f}, {162.0f, 180.0f}},
    /* 13 */ {{104.0f, 115.6f}, {216.0f, 240.0f}},
    /* 14 */ {{117.0f, 130.0f}, {243.0f, 270.0f}},
    /* 15 */ {{130.0f, 144.4f}, {270.0f, 300.0f}},
    /* 16 */ {{19.5f, 21.7f}, {40.5f, 45.0f}},
    /* 17 */ {{39.0f, 43.3f}, {81.0f, 90.0f}},
    /* 18 */ {{58.5f, 65.0f}, {121.5f, 135.0f}},
    /* 19 */ {{78.0f, 86.7f}, {162.0f, 180.0f}},
    /* 20 */ {{117.0f, 130.0f}, {243.0f, 270.0f}},
    /* 21 */ {{156.0f, 173.3f}, {324.0f, 360.0f}},
    /* 22 */ {{175.5f, 195.0f}, {364.5f, 405.0f}},
    /* 23 */ {{195.0f, 216.7f}, {405.0f, 450.0f}},
    /* 24 */ {{26.0f, 28.9f}, {54.0f, 60.0f}},
    /* 25 */ {{52.0f, 57.8f}, {108.0f, 120.0f}},
    /* 26 */ {{78.0f, 86.7f}, {162.0f, 180.0f}},
    /* 27 */ {{104.0f, 115.6f}, {216.0f, 240.0f}},
    /* 28 */ {{156.0f, 173.3f}, {324.0f, 360.0f}},
    /* 29 */ {{208.0f, 231.1f}, {432.0f, 480.0f}},
    /* 30 */ {{234.0f, 260.0f}, {486.0f, 540.0f}},
    /* 31 */ {{260.0f, 288.9f}, {540.0f, 600.0f}},
    /* 32 */ {{0.0f, 0.0f}, {6.0f, 6.7f}},
    /* 33 */ {{39.0f, 43.3f}, {81.0f, 90.0f}},
    /* 34 */ {{52.0f, 57.8f}, {108.0f, 120.0f}},
    /* 35 */ {{65.0f, 72.2f}, {135.0f, 150.0f}},
    /* 36 */ {{58.5f, 65.0f}, {121.5f, 135.0f}},
    /* 37 */ {{78.0f, 86.7f}, {162.0f, 180.0f}},
    /* 38 */ {{97.5f, 108.3f}, {202.5f, 225.0f}},
    /* 39 */ {{52.0f, 57.8f}, {108.0f, 120.0f}},
    /* 40 */ {{65.0f, 72.2f}, {135.0f, 150.0f}},
    /* 41 */ {{65.0f, 72.2f}, {135.0f, 150.0f}},
    /* 42 */ {{78.0f, 86.7f}, {162.0f, 180.0f}},
    /* 43 */ {{91.0f, 101.1f}, {189.0f, 210.0f}},
    /* 44 */ {{91.0f, 101.1f}, {189.0f, 210.0f}},
    /* 45 */ {{104.0f, 115.6f}, {216.0f, 240.0f}},
    /* 46 */ {{78.0f, 86.7f}, {162.0f, 180.0f}},
    /* 47 */ {{97.5f, 108.3f}, {202.5f, 225.0f}},
    /* 48 */ {{97.5f, 108.3f}, {202.5f, 225.0f}},
    /* 49 */ {{117.0f, 130.0f}, {243.0f, 270.0f}},
    /* 50 */ {{136.5f, 151.7f}, {283.5f, 315.0f}},
    /* 51 */ {{136.5f, 151.7f}, {283.5f, 315.0f}},
    /* 52 */ {{156.0f, 173.3f}, {324.0f, 360.0f}},
    /* 53 */ {{65.0f, 72.2f}, {135.0f, 150.0f}},
    /* 54 */ {{78.0f, 86.7f}, {162.0f, 180.0f}},
    /* 55 */ {{91.0f, 101.1f}, {189.0f, 210.0f}},
    /* 56 */ {{78.0f, 86.7f}, {162.0f, 180.0f}},
    /* 57 */ {{91.0f, 101.1f}, {189.0f, 210.0f}},
    /* 58 */ {{104.0f, 115.6f}, {216.0f, 240.0f}},
    /* 59 */ {{117.0f, 130.0f}, {243.0f, 270.0f}},
    /* 60 */ {{104.0f, 115.6f}, {216.0f, 240.0f}},
    /* 61 */ {{117.0f, 130.0f}, {243.0f, 270.0f}},
    /* 62 */ {{130.0f, 144.4f}, {270.0f, 300.0f}},
    /* 63 */ {{130.0f, 144.4f}, {270.0f, 300.0f}},
    /* 64 */ {{143.0f, 158.9f}, {297.0f, 330.0f}},
    /* 65 */ {{97.5f, 108.3f}, {202.5f, 225.0f}},
    /* 66 */ {{117.0f, 130.0f}, {243.0f, 270.0f}},
    /* 67 */ {{136.5f, 151.7f}, {283.5f, 315.0f}},
    /* 68 */ {{117.0f, 130.0f}, {243.0f, 270.0f}},
    /* 69 */ {{136.5f, 151.7f}, {283.5f, 315.0f}},
    /* 70 */ {{156.0f, 173.3f}, {324.0f, 360.0f}},
    /* 71 */ {{175.5f, 195.0f}, {364.5f, 405.0f}},
    /* 72 */ {{156.0f, 173.3f}, {324.0f, 360.0f}},
    /* 73 */ {{175.5f, 195.0f}, {364.5f, 405.0f}},
    /* 74 */ {{195.0f, 216.7f}, {405.0f, 450.0f}},
    /* 75 */ {{195.0f, 216.7f}, {405.0f, 450.0f}},
    /* 76 */ {{214.5f, 238.3f}, {445.5f, 495.0f}},
};

constexpr const char* radiotap_ht_bandwidth_names[] = {"20 MHz", "40 MHz", "20 MHz (L)", "20 MHz (U)"};

constexpr const char* radiotap_vht_bandwidth_names[] = {
    "20 MHz",        "40 MHz",        "20 MHz (L)",    "20 MHz (U)",    "80 MHz",        "80 MHz (L)",
    "80 MHz (U)",    "80 MHz (LL)",   "80 MHz (LU)",   "80 MHz (UL)",   "80 MHz (UU)",   "160 MHz",
    "160 MHz (L)",   "160 MHz (U)",   "160 MHz (LL)",  "160 MHz (LU)",  "160 MHz (UL)",  "160 MHz (UU)",
    "160 MHz (LLL)", "160 MHz (LLU)", "160 MHz (LUL)", "160 MHz (LUU)", "160 MHz (ULL)", "160 MHz (ULU)",
    "160 MHz (UUL)", "160 MHz (UUU)", "unknown (26)",  "unknown (27)",  "unknown (28)",  "unknown (29)",
    "unknown (30)",  "unknown (31)",
};

static_assert(std::size(ieee802_11_ht_rate_table) == mcs_highest_rated_index + 1);
static_assert(std::size(radiotap_vht_bandwidth_names) == 32);

// What a field printer learns for the rest of the walk and the frame.
struct radiotap_state {
    uint8_t* flags;    // the kept Flags byte
    uint32_t presence; // the presence word the field belongs to
};

using radiotap_field_printer = int (*)(dissect_context* ctx, field_cursor* cursor, const radiotap_state& state);

// Reads that do not fit in the header end the walk. The header is captured
// whole, so such a field runs past the header's own length: not cut, invalid.
int field_past_header(dissect_context* ctx)
{
    print_invalid_marker(ctx);
    return -1;
}

int tsft_print(dissect_context* ctx, field_cursor* cursor, const radiotap_state&)
{
    uint64_t tsft;
    if (!field_cursor_read_u64(ctx, cursor, &tsft))
        return field_past_header(ctx);
    ctx->print(ctx, "%" PRIu64 "us tsft ", tsft);
    return 0;
}

int flags_print(dissect_context* ctx, field_cursor* cursor, const radiotap_state& state)
{
    uint8_t flags;
    if (!field_cursor_read_u8(ctx, cursor, &flags))
        return field_past_header(ctx);
    *state.flags = flags;
    ctx->print(ctx, "%s", flag_names_concat(radiotap_flag_words, "", flags));
    return 0;
}

int rate_print(dissect_context* ctx, field_cursor* cursor, const radiotap_state&)
{
    uint8_t rate;
    if (!field_cursor_read_u8(ctx, cursor, &rate))
        return field_past_header(ctx);
    // 0x80 to 0x8f are HT MCS indexes, not rates.
    if (rate >= 0x80 && rate <= 0x8f)
        ctx->print(ctx, "MCS %u ", rate & 0x7fu);
    else
        ctx->print(ctx, "%2.1f Mb/s ", rate * 0.5);
    return 0;
}

void radiotap_channel_print(dissect_context* ctx, uint16_t frequency, uint32_t flags, uint32_t presence)
{
    ctx->print(ctx, "%u MHz", uint32_t{frequency});
    if (presence & (1u << field_mcs)) {
        ctx->print(ctx, " 11n");
    } else {
        if ((flags & 0x0880) == 0x0880)
            ctx->print(ctx, " FHSS");
        if ((flags & 0x0140) == 0x0140)
            ctx->print(ctx, (flags & 0x4000) ? " 11a/10Mhz" : (flags & 0x8000) ? " 11a/5Mhz" : " 11a");
        if ((flags & 0x00c0) == 0x00c0 || (flags & 0x0480) == 0x0480)
            ctx->print(ctx, (flags & 0x4000) ? " 11g/10Mhz" : (flags & 0x8000) ? " 11g/5Mhz" : " 11g");
        else if ((flags & 0x00a0) == 0x00a0)
            ctx->print(ctx, " 11b");
        if (flags & 0x0010)
            ctx->print(ctx, " Turbo");
    }
    if (flags & 0x10000)
        ctx->print(ctx, " ht/20");
    else if (flags & 0x40000)
        ctx->print(ctx, " ht/40-");
    else if (flags & 0x20000)
        ctx->print(ctx, " ht/40+");
    ctx->print(ctx, " ");
}

int channel_print(dissect_context* ctx, field_cursor* cursor, const radiotap_state& state)
{
    uint16_t frequency;
    uint16_t flags;
    if (!field_cursor_read_u16(ctx, cursor, &frequency) || !field_cursor_read_u16(ctx, cursor, &flags))
        return field_past_header(ctx);
    // The XChannel field says the same with more flags.
    if (!(state.presence & (1u << field_xchannel)))
        radiotap_channel_print(ctx, frequency, flags, state.presence);
    return 0;
}

int fhss_print(dissect_context* ctx, field_cursor* cursor, const radiotap_state&)
{
    uint8_t hop_set;
    uint8_t hop_pattern;
    if (!field_cursor_read_u8(ctx, cursor, &hop_set) || !field_cursor_read_u8(ctx, cursor, &hop_pattern))
        return field_past_header(ctx);
    ctx->print(ctx, "fhset %u fhpat %u ", uint32_t{hop_set}, uint32_t{hop_pattern});
    return 0;
}

template <const char* format> int signed_byte_print(dissect_context* ctx, field_cursor* cursor, const radiotap_state&)
{
    int8_t value;
    if (!field_cursor_read_s8(ctx, cursor, &value))
        return field_past_header(ctx);
    ctx->print(ctx, format, int{value});
    return 0;
}

template <const char* format> int unsigned_byte_print(dissect_context* ctx, field_cursor* cursor, const radiotap_state&)
{
    uint8_t value;
    if (!field_cursor_read_u8(ctx, cursor, &value))
        return field_past_header(ctx);
    ctx->print(ctx, format, uint32_t{value});
    return 0;
}

constexpr char dbm_signal_format[] = "%ddBm signal ";
constexpr char dbm_noise_format[] = "%ddBm noise ";
constexpr char dbm_tx_power_format[] = "%ddBm tx power ";
constexpr char antenna_format[] = "antenna %u ";
constexpr char db_signal_format[] = "%udB signal ";
constexpr char db_noise_format[] = "%udB noise ";

int lock_quality_print(dissect_context* ctx, field_cursor* cursor, const radiotap_state&)
{
    uint16_t quality;
    if (!field_cursor_read_u16(ctx, cursor, &quality))
        return field_past_header(ctx);
    ctx->print(ctx, "%u sq ", uint32_t{quality});
    return 0;
}

// Attenuations are carried as positive numbers and shown as power.
int tx_attenuation_print(dissect_context* ctx, field_cursor* cursor, const radiotap_state&)
{
    int16_t attenuation;
    if (!field_cursor_read_s16(ctx, cursor, &attenuation))
        return field_past_header(ctx);
    ctx->print(ctx, "%d tx power ", -int{attenuation});
    return 0;
}

int db_tx_attenuation_print(dissect_context* ctx, field_cursor* cursor, const radiotap_state&)
{
    int8_t attenuation;
    if (!field_cursor_read_s8(ctx, cursor, &attenuation))
        return field_past_header(ctx);
    ctx->print(ctx, "%ddB tx attenuation ", -int{attenuation});
    return 0;
}

int rx_flags_print(dissect_context* ctx, field_cursor* cursor, const radiotap_state&)
{
    uint16_t flags;
    if (!field_cursor_read_u16(ctx, cursor, &flags))
        return field_past_header(ctx);
    return 0;
}

int xchannel_print(dissect_context* ctx, field_cursor* cursor, const radiotap_state& state)
{
    uint32_t flags;
    uint16_t frequency;
    uint8_t channel;
    uint8_t maximum_power;
    if (!field_cursor_read_u32(ctx, cursor, &flags) || !field_cursor_read_u16(ctx, cursor, &frequency) ||
        !field_cursor_read_u8(ctx, cursor, &channel) || !field_cursor_read_u8(ctx, cursor, &maximum_power))
        return field_past_header(ctx);
    radiotap_channel_print(ctx, frequency, flags, state.presence);
    return 0;
}

const char* guard_interval_text(bool short_gi)
{
    return short_gi ? "short" : "long";
}

int mcs_print(dissect_context* ctx, field_cursor* cursor, const radiotap_state&)
{
    uint8_t known;
    uint8_t flags;
    uint8_t index;
    if (!field_cursor_read_u8(ctx, cursor, &known) || !field_cursor_read_u8(ctx, cursor, &flags) ||
        !field_cursor_read_u8(ctx, cursor, &index))
        return field_past_header(ctx);
    if (known & mcs_known_index) {
        float rate = 0.0f;
        if (index <= mcs_highest_rated_index && (known & (mcs_known_bandwidth | mcs_known_guard_interval)))
            rate = ieee802_11_ht_rate_table[index][(flags & 3) == 1][(flags & mcs_flag_short_gi) != 0];
        if (rate != 0.0f)
            ctx->print(ctx, "%.1f Mb/s MCS %u ", double{rate}, uint32_t{index});
        else
            ctx->print(ctx, "MCS %u ", uint32_t{index});
    }
    if (known & mcs_known_bandwidth)
        ctx->print(ctx, "%s ", radiotap_ht_bandwidth_names[flags & 3]);
    if (known & mcs_known_guard_interval)
        ctx->print(ctx, "%s GI ", guard_interval_text(flags & mcs_flag_short_gi));
    if (known & mcs_known_format)
        ctx->print(ctx, "%s ", (flags & mcs_flag_greenfield) ? "greenfield" : "mixed");
    if (known & mcs_known_fec)
        ctx->print(ctx, "%s FEC ", (flags & mcs_flag_ldpc) ? "LDPC" : "BCC");
    if (known & mcs_known_stbc)
        ctx->print(ctx, "RX-STBC%u ", (flags >> 5) & 3u);
    return 0;
}

int ampdu_status_print(dissect_context* ctx, field_cursor* cursor, const radiotap_state&)
{
    uint32_t reference;
    uint16_t flags;
    uint8_t delimiter_crc;
    uint8_t reserved;
    if (!field_cursor_read_u32(ctx, cursor, &reference) || !field_cursor_read_u16(ctx, cursor, &flags) ||
        !field_cursor_read_u8(ctx, cursor, &delimiter_crc) || !field_cursor_read_u8(ctx, cursor, &reserved))
        return field_past_header(ctx);
    return 0;
}

int vht_print(dissect_context* ctx, field_cursor* cursor, const radiotap_state&)
{
    uint16_t known;
    uint8_t flags;
    uint8_t bandwidth;
    uint8_t mcs_nss[4];
    uint8_t coding;
    uint8_t group_id;
    uint16_t partial_aid;
    if (!field_cursor_read_u16(ctx, cursor, &known) || !field_cursor_read_u8(ctx, cursor, &flags) ||
        !field_cursor_read_u8(ctx, cursor, &bandwidth))
        return field_past_header(ctx);
    for (uint8_t& user : mcs_nss)
        if (!field_cursor_read_u8(ctx, cursor, &user))
            return field_past_header(ctx);
    if (!field_cursor_read_u8(ctx, cursor, &coding) || !field_cursor_read_u8(ctx, cursor, &group_id) ||
        !field_cursor_read_u16(ctx, cursor, &partial_aid))
        return field_past_header(ctx);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t nss = mcs_nss[i] & 0x0f;
        if (nss == 0)
            continue;
        ctx->print(ctx, "User %u MCS %u ", i, uint32_t{mcs_nss[i]} >> 4);
        ctx->print(ctx, "%s FEC ", ((coding >> i) & 1) ? "LDPC" : "BCC");
    }
    if (known & vht_known_bandwidth)
        ctx->print(ctx, "%s ", radiotap_vht_bandwidth_names[bandwidth & 0x1f]);
    if (known & vht_known_guard_interval)
        ctx->print(ctx, "%s GI ", guard_interval_text(flags & vht_flag_short_gi));
    return 0;
}

// By bit number of the radiotap namespace; a gap is a field this printer
// cannot size, so the walk cannot go past it.
constexpr radiotap_field_printer radiotap_field_printers[] = {
    tsft_print,
    flags_print,
    rate_print,
    channel_print,
    fhss_print,
    signed_byte_print<dbm_signal_format>,
    signed_byte_print<dbm_noise_format>,
    lock_quality_print,
    tx_attenuation_print,
    db_tx_attenuation_print,
    signed_byte_print<dbm_tx_power_format>,
    unsigned_byte_print<antenna_format>,
    unsigned_byte_print<db_signal_format>,
    unsigned_byte_print<db_noise_format>,
    rx_flags_print,
    nullptr,
    nullptr,
    nullptr,
    xchannel_print,
    mcs_print,
    ampdu_status_print,
    vht_print,
};

int radiotap_field_print(dissect_context* ctx, field_cursor* cursor, uint32_t bit, uint8_t* flags, uint32_t presence)
{
    radiotap_field_printer printer = bit < std::size(radiotap_field_printers) ? radiotap_field_printers[bit] : nullptr;
    if (printer == nullptr) {
        ctx->print(ctx, "[bit %u] ", bit);
        return -1;
    }
    return printer(ctx, cursor, {.flags = flags, .presence = presence});
}

int radiotap_namespace_print(dissect_context* ctx, field_cursor* cursor, uint8_t* flags, uint32_t presence,
                             int first_bit)
{
    for (uint32_t index = 0; index < presence_first_control_bit; ++index) {
        if (!(presence & (1u << index)))
            continue;
        const int result = radiotap_field_print(ctx, cursor, static_cast<uint32_t>(first_bit) + index, flags, presence);
        if (result != 0)
            return result;
    }
    return 0;
}

// The vendor namespace field: OUI, sub-namespace and the length of the
// vendor's data, which the walk skips. Returns that length, or -1 when the
// field does not fit in the header.
int32_t vendor_namespace_read(field_cursor* cursor)
{
    constexpr size_t vendor_field_length = 6;
    const uint8_t* at = field_cursor_align_check(cursor, 2);
    if (at == nullptr || !field_cursor_advance(cursor, static_cast<size_t>(at - cursor->rest.p)))
        return -1;
    const uint8_t* field = cursor->rest.p;
    if (!field_cursor_advance(cursor, vendor_field_length))
        return -1;
    // The header is captured whole and the cursor holds the field.
    return load_le_u16(field + 4);
}

// A radio header longer than its frame is malformed.
constexpr span_stop radio_header_stop{.short_text = " (invalid)"};

} // namespace

uint32_t ieee802_11_radio_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "802.11_radio";
    const uint8_t* p = frame.p;
    if (!frame.has_or_mark(ctx, radiotap_fixed_length, radio_header_stop))
        return frame.captured(ctx);
    const uint32_t header_length = load_le_u16(p + 2);
    // A length below the fixed part is malformed, not cut.
    if (header_length < radiotap_fixed_length) {
        print_invalid_marker(ctx);
        return frame.captured(ctx);
    }
    pdu_span rest = frame;
    if (rest.take_or_mark(ctx, header_length, radio_header_stop) == nullptr)
        return frame.captured(ctx);

    field_cursor cursor;
    field_cursor_init(&cursor, p, header_length);
    (void)field_cursor_advance(&cursor, radiotap_fixed_length); // the length holds the fixed part

    // The presence words run to the first without the extension bit; the
    // fields start after it.
    constexpr uint32_t first_word = 4;
    const pdu_span words{p + first_word, header_length - first_word};
    pdu_span scan = words;
    for (uint32_t presence = presence_extended; presence & presence_extended;) {
        if (!scan.read_le_u32(ctx, &presence)) {
            // A presence word announced past the header's length.
            print_invalid_marker(ctx);
            return frame.captured(ctx);
        }
        // A word the header leaves out fails the read above next time round.
        if (presence & presence_extended)
            (void)field_cursor_advance(&cursor, 4);
    }
    pdu_span header_rest = words;
    pdu_span presence_words;
    if (!header_rest.sub(words.left - scan.left, &presence_words))
        return frame.captured(ctx);

    bool vendor_namespace = false;
    int first_bit = 0;
    uint32_t skip_length = 0;
    uint8_t flags = 0;
    for (uint32_t presence; presence_words.read_le_u32(ctx, &presence);) {
        if (vendor_namespace) {
            if (!field_cursor_advance(&cursor, skip_length))
                break;
            skip_length = 0;
        } else if (radiotap_namespace_print(ctx, &cursor, &flags, presence, first_bit) != 0) {
            break;
        }
        switch (presence & (presence_radiotap_next | presence_vendor_next)) {
        case 0:
            // A header holds at most 16383 presence words: no wrap.
            first_bit += 32;
            break;
        case presence_radiotap_next:
            vendor_namespace = false;
            first_bit = 0;
            skip_length = 0;
            break;
        case presence_vendor_next: {
            vendor_namespace = true;
            first_bit = 0;
            const int32_t skip = vendor_namespace_read(&cursor);
            if (skip < 0)
                print_invalid_marker(ctx);
            else
                skip_length = static_cast<uint32_t>(skip);
            break;
        }
        default:
            break;
        }
    }

    const int pad = (flags & flag_data_pad) ? 1 : 0;
    const uint32_t fcs_length = (flags & flag_fcs_at_end) ? 4 : 0;
    return header_length + ieee802_11_print(ctx, rest, pad, fcs_length);
}

uint32_t ieee802_11_radio_avs_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "802.11_radio_avs";
    if (!frame.has_or_mark(ctx, avs_minimum_length, radio_header_stop))
        return frame.captured(ctx);
    const uint32_t header_length = load_be_u32(frame.p + 4);
    if (header_length < avs_minimum_length) {
        print_invalid_marker(ctx);
        return frame.captured(ctx);
    }
    pdu_span rest = frame;
    if (rest.take_or_mark(ctx, header_length, radio_header_stop) == nullptr)
        return frame.captured(ctx);
    return header_length + ieee802_11_print(ctx, rest, 0, 0);
}

uint32_t ieee802_11_radio_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "802.11_radio";
    return ieee802_11_radio_print(ctx, frame);
}

uint32_t ieee802_11_radio_avs_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "802.11_radio_avs";
    return ieee802_11_radio_avs_print(ctx, frame);
}

uint32_t prism_link_print(dissect_context* ctx, pdu_span frame)
{
    ctx->protocol_name = "prism";
    if (!frame.has_or_mark(ctx, 4, radio_header_stop))
        return frame.captured(ctx);
    const uint32_t code = load_be_u32(frame.p);
    if (code == prism_avs_code_v1 || code == prism_avs_code_v2)
        return ieee802_11_radio_avs_print(ctx, frame);
    if (frame.take_or_mark(ctx, prism_header_length, radio_header_stop) == nullptr)
        return frame.captured(ctx);
    return prism_header_length + ieee802_11_print(ctx, frame, 0, 0);
}
