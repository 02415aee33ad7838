// The link-type table: which printer takes a capture's frames.
#include "dissect/core/dissect.h"
#include "dissect/core/ether.h"
#include "dissect/lower/ap1394.h"
#include "dissect/lower/arcnet.h"
#include "dissect/lower/atalk.h"
#include "dissect/lower/atm.h"
#include "dissect/lower/bluetooth.h"
#include "dissect/lower/chdlc.h"
#include "dissect/lower/enc.h"
#include "dissect/lower/fddi.h"
#include "dissect/lower/frame_relay.h"
#include "dissect/lower/ieee802_11.h"
#include "dissect/lower/ieee802_15_4.h"
#include "dissect/lower/ipfc.h"
#include "dissect/lower/ipnet.h"
#include "dissect/lower/ipoib.h"
#include "dissect/lower/juniper.h"
#include "dissect/lower/nflog.h"
#include "dissect/lower/null.h"
#include "dissect/lower/pflog.h"
#include "dissect/lower/pktap.h"
#include "dissect/lower/ppi.h"
#include "dissect/lower/ppp.h"
#include "dissect/lower/pppoe.h"
#include "dissect/lower/radiotap.h"
#include "dissect/lower/raw.h"
#include "dissect/lower/slip.h"
#include "dissect/lower/sll.h"
#include "dissect/lower/switch_tags.h"
#include "dissect/lower/symantec.h"
#include "dissect/lower/token_ring.h"
#include "dissect/lower/usb_monitor.h"
#include "dissect/lower/vsock.h"
#include "dissect/lower/zep.h"

const link_printer_entry link_printer_table[] = {
    {null_link_print, 0},
    {null_link_print, 108},
    {ether_link_print, 1},
    {token_ring_link_print, 6},
    {arcnet_link_print, 7},
    {slip_link_print, 8},
    {ppp_link_print, 9},
    {ppp_link_print, 166},
    {fddi_link_print, 10},
    {atm_link_print, 11},
    {raw_link_print, 12},
    {raw_link_print, 228},
    {raw_link_print, 229},
    {slip_bsdos_link_print, 15},
    {ppp_bsdos_link_print, 16},
    {cip_link_print, 19},
    {ppp_hdlc_link_print, 50},
    {pppoe_link_print, 51},
    {symantec_link_print, 99},
    {chdlc_link_print, 104},
    {chdlc_link_print, 112},
    {ieee802_11_link_print, 105},
    {fr_link_print, 107},
    {enc_link_print, 109},
    {sll_link_print, 113},
    {ltalk_link_print, 114},
    {pflog_link_print, 117},
    {prism_link_print, 119},
    {ipfc_link_print, 122},
    {sunatm_link_print, 123},
    {ieee802_11_radio_link_print, 127},
    {arcnet_linux_link_print, 129},
    {juniper_mlppp_link_print, 130},
    {juniper_mlfr_link_print, 131},
    {juniper_es_link_print, 132},
    {juniper_ggsn_link_print, 133},
    {juniper_mfr_link_print, 134},
    {juniper_atm2_link_print, 135},
    {juniper_services_link_print, 136},
    {juniper_atm1_link_print, 137},
    {ap1394_link_print, 138},
    {ieee802_11_radio_avs_link_print, 163},
    {juniper_monitor_link_print, 164},
    {juniper_pppoe_link_print, 167},
    {juniper_pppoe_atm_link_print, 168},
    {juniper_ether_link_print, 178},
    {juniper_ppp_link_print, 179},
    {juniper_frelay_link_print, 180},
    {juniper_chdlc_link_print, 181},
    {mfr_link_print, 182},
    {usb_linux_48_byte_link_print, 189},
    {ppi_link_print, 192},
    {ieee802_15_4_link_print, 195},
    {ieee802_15_4_link_print, 230},
    {bluetooth_link_print, 201},
    {usb_linux_64_byte_link_print, 220},
    {ipnet_link_print, 226},
    {nflog_link_print, 239},
    {netanalyzer_link_print, 240},
    {netanalyzer_transparent_link_print, 241},
    {ipoib_link_print, 242},
    {pktap_link_print, 258},
    {vsock_link_print, 271},
    {sll2_link_print, 276},
    {brcm_tag_link_print, 281},
    {brcm_tag_prepend_link_print, 282},
    {ieee802_15_4_tap_link_print, 283},
    {dsa_link_print, 284},
    {edsa_link_print, 285},
    {nullptr, 0},
};

static link_printer find_link_printer(int link_type)
{
    for (const link_printer_entry* row = link_printer_table; row->printer != nullptr; ++row)
        if (row->link_type == link_type)
            return row->printer;
    return nullptr;
}

link_printer lookup_link_printer(int link_type)
{
    link_printer printer = find_link_printer(link_type);
    if (printer == nullptr && link_type == 149)
        printer = find_link_printer(258);
    return printer;
}

int has_link_printer(int link_type)
{
    return lookup_link_printer(link_type) != nullptr;
}

link_printer get_link_printer(int link_type)
{
    link_printer printer = lookup_link_printer(link_type);
    return printer != nullptr ? printer : unsupported_link_print;
}

void unsupported_link_print(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes)
{
    ctx->protocol_name = "unsupported";
    print_protocol_name_upper(ctx);
    const pdu_span frame{bytes, header->original_length};
    print_hex_ascii_dump(ctx, "\n\t", frame.p, frame.captured(ctx));
}
