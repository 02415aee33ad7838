// trawlkit: capture handles, capture files and the BPF machine.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct timeval;

// The header that comes with every packet. The sub-second part is in
// microseconds or nanoseconds, by the precision of the handle.
struct pcap_packet_header {
    int64_t seconds;
    int64_t subseconds;
    uint32_t captured_length;
    uint32_t original_length;
};

// One classic BPF instruction, laid out as the kernel's socket filter expects.
struct bpf_instruction {
    uint16_t opcode;
    uint8_t jt;
    uint8_t jf;
    uint32_t k;
};

struct filter_program {
    uint32_t count;
    bpf_instruction* instructions;
};

// What the Linux source knows of a frame beyond its bytes: the VLAN tag from
// the auxiliary data and, when link_info is set, the fields of the frame's
// link-level address that the kernel's ancillary loads report.
struct vlan_aux_data {
    uint16_t tag_present;
    uint16_t tag;
    uint16_t link_info;
    uint16_t protocol; // host order
    uint32_t packet_type;
    uint32_t interface_index;
};

struct pcap_statistics {
    uint32_t received;
    uint32_t dropped;
    uint32_t interface_dropped;
};

struct pcap_t;

struct sockaddr;

// One address of a device; every part may be missing.
struct pcap_address {
    pcap_address* next;
    sockaddr* addr;
    sockaddr* netmask;
    sockaddr* broadaddr;
    sockaddr* dstaddr;
};

// One entry of the device list.
struct pcap_interface {
    pcap_interface* next;
    char* name;
    char* description;
    pcap_address* addresses;
    uint32_t flags;
};

constexpr uint32_t PCAP_IF_LOOPBACK = 0x1;
constexpr uint32_t PCAP_IF_UP = 0x2;
constexpr uint32_t PCAP_IF_RUNNING = 0x4;
constexpr uint32_t PCAP_IF_WIRELESS = 0x8;
constexpr uint32_t PCAP_IF_CONNECTION_STATUS = 0x30;
constexpr uint32_t PCAP_IF_CONNECTION_STATUS_UNKNOWN = 0x00;
constexpr uint32_t PCAP_IF_CONNECTION_STATUS_CONNECTED = 0x10;
constexpr uint32_t PCAP_IF_CONNECTION_STATUS_DISCONNECTED = 0x20;
constexpr uint32_t PCAP_IF_CONNECTION_STATUS_NOT_APPLICABLE = 0x30;

// A pcap file being written is its output stream, header already written.
using pcap_dump_file = FILE;

using packet_callback = void (*)(void* user, const pcap_packet_header* header, const uint8_t* bytes);

// Caller-supplied buffers for creation and device listing; a handle's own
// error text has one byte more.
constexpr size_t PCAP_ERRBUF_SIZE = 256;

enum : int {
    PCAP_WARNING = 1,
    PCAP_WARNING_PROMISC_NOT_SUPPORTED = 2,
    PCAP_WARNING_TSTAMP_TYPE_NOT_SUPPORTED = 3,
    PCAP_ERROR = -1,
    PCAP_ERROR_BREAK = -2,
    PCAP_ERROR_NOT_ACTIVATED = -3,
    PCAP_ERROR_ALREADY_ACTIVATED = -4,
    PCAP_ERROR_NO_SUCH_DEVICE = -5,
    PCAP_ERROR_MONITOR_MODE_NOT_SUPPORTED = -6,
    PCAP_ERROR_NOT_MONITOR_MODE = -7,
    PCAP_ERROR_PERMISSION_DENIED = -8,
    PCAP_ERROR_DEVICE_NOT_UP = -9,
    PCAP_ERROR_CANT_SET_TSTAMP_TYPE = -10,
    PCAP_ERROR_PROMISC_PERMISSION_DENIED = -11,
    PCAP_ERROR_TSTAMP_PRECISION_NOT_SUPPORTED = -12,
    PCAP_ERROR_CAPTURE_NOT_SUPPORTED = -13,
};

enum : int {
    PCAP_TSTAMP_HOST = 0,
    PCAP_TSTAMP_HOST_LOWPREC = 1,
    PCAP_TSTAMP_HOST_HIPREC = 2,
    PCAP_TSTAMP_ADAPTER = 3,
    PCAP_TSTAMP_ADAPTER_UNSYNCED = 4,
    PCAP_TSTAMP_HOST_HIPREC_UNSYNCED = 5,
};

enum : int {
    PCAP_TSTAMP_PRECISION_MICRO = 0,
    PCAP_TSTAMP_PRECISION_NANO = 1,
};

enum : int {
    PCAP_DIRECTION_INOUT = 0,
    PCAP_DIRECTION_IN = 1,
    PCAP_DIRECTION_OUT = 2,
};

// Bit of pcap_t::codegen_flags: the kernel filter can read VLAN ancillary data.
constexpr uint32_t PCAP_CODEGEN_VLAN_AUX = 0x1;

// --- Creation, options and activation -------------------------------------

pcap_t* pcap_create(const char* device, char* errbuf);
int pcap_set_snaplen(pcap_t* handle, int snaplen);
int pcap_set_promisc(pcap_t* handle, int promisc);
int pcap_set_rfmon(pcap_t* handle, int rfmon);
int pcap_set_timeout(pcap_t* handle, int timeout_ms);
int pcap_set_immediate_mode(pcap_t* handle, int immediate);
int pcap_set_buffer_size(pcap_t* handle, int bytes);
int pcap_set_tstamp_type(pcap_t* handle, int type);
int pcap_set_tstamp_precision(pcap_t* handle, int precision);
int pcap_get_tstamp_precision(pcap_t* handle);
int pcap_can_set_rfmon(pcap_t* handle);
int pcap_activate(pcap_t* handle);
void pcap_close(pcap_t* handle);
int pcap_init(uint32_t options, char* errbuf);
pcap_t* pcap_open_and_activate(const char* device, int snaplen, int promisc, int timeout_ms, char* errbuf);
const char* pcap_version_text();
// Linux packet sockets: the ethertype to capture (0 all), before activation.
int pcap_set_capture_protocol(pcap_t* handle, int protocol);

// --- Device list ----------------------------------------------------------

int pcap_list_devices(pcap_interface** list, char* errbuf);
void pcap_free_device_list(pcap_interface* list);
// Network and netmask in network byte order.
int pcap_device_net_mask(const char* device, uint32_t* network, uint32_t* netmask, char* errbuf);

// --- Capture loop and handle operations -----------------------------------

// count <= 0 means no limit. Returns 0 at the end of a file or when the count
// is used up, -1 on error, -2 after a break.
int pcap_loop(pcap_t* handle, int count, packet_callback callback, void* user);
int pcap_read_packets(pcap_t* handle, int count, packet_callback callback, void* user);
// Ends the loop after the packet being handled. Safe in a signal handler.
void pcap_breakloop(pcap_t* handle);
// Ends the loop once what the source already holds is delivered (up to the
// count): a live Linux socket first empties its ring, waiting for the block
// the kernel is still filling; other sources end as after pcap_breakloop. A
// break asked for meanwhile ends it after the packet being handled. Safe in a
// signal handler.
void pcap_breakloop_after_queued(pcap_t* handle);
const uint8_t* pcap_next_packet(pcap_t* handle, pcap_packet_header* header);
int pcap_fetch_packet(pcap_t* handle, pcap_packet_header** header, const uint8_t** bytes);

int pcap_setfilter(pcap_t* handle, filter_program* program);
int pcap_setdirection(pcap_t* handle, int direction);
int pcap_stats(pcap_t* handle, pcap_statistics* statistics);

int pcap_datalink(pcap_t* handle);
int pcap_link_type_extension(pcap_t* handle);
int pcap_list_datalinks(pcap_t* handle, int** list);
void pcap_free_datalinks(int* list);
int pcap_set_datalink(pcap_t* handle, int link_type);
int pcap_list_tstamp_types(pcap_t* handle, int** list);
void pcap_free_tstamp_types(int* list);

int pcap_snapshot(pcap_t* handle);
int pcap_is_swapped(pcap_t* handle);
int pcap_major_version(pcap_t* handle);
int pcap_minor_version(pcap_t* handle);
int pcap_buffer_size(pcap_t* handle);
FILE* pcap_savefile_stream(pcap_t* handle);
int pcap_descriptor(pcap_t* handle);
int pcap_selectable_descriptor(pcap_t* handle);
const timeval* pcap_required_select_timeout(pcap_t* handle);
char* pcap_error_text(pcap_t* handle);
void pcap_print_error(pcap_t* handle, const char* prefix);

int pcap_get_nonblocking(pcap_t* handle, char* errbuf);
int pcap_set_nonblocking(pcap_t* handle, int on, char* errbuf);
int pcap_send_packet(pcap_t* handle, const uint8_t* bytes, int size);
int pcap_inject_packet(pcap_t* handle, const void* bytes, size_t size);

// --- Status and error texts -----------------------------------------------

// The text of a status; an unknown one is formatted into one static buffer.
const char* pcap_status_text(int status);
// Text of a system error number, in one static buffer.
const char* pcap_errno_text(int error_number);
// The formatted message, ": " and the text of error_number, cut to size.
void format_errno_message(char* buffer, size_t size, int error_number, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// --- Link-type and time-stamp-type names ----------------------------------

int case_fold_compare(const char* a, const char* b);
int pcap_datalink_from_name(const char* name);
const char* pcap_datalink_name(int link_type);
const char* pcap_datalink_description(int link_type);
// The description, or "DLT %d" in one static buffer.
const char* pcap_datalink_description_or_number(int link_type);
int pcap_tstamp_type_from_name(const char* name);
const char* pcap_tstamp_type_name(int type);
const char* pcap_tstamp_type_description(int type);

// --- Capture files --------------------------------------------------------

// "-" reads the standard input. precision: 0 microseconds, 1 nanoseconds.
pcap_t* pcap_open_savefile_with_tstamp_precision(const char* name, unsigned precision, char* errbuf);
pcap_t* pcap_open_savefile(const char* name, char* errbuf);
pcap_t* pcap_open_savefile_stream_with_tstamp_precision(FILE* stream, unsigned precision, char* errbuf);
pcap_t* pcap_open_savefile_stream(FILE* stream, char* errbuf);
// Ends every wait of an open for a file's headers on a pipe, a FIFO or a
// terminal, now and until pcap_allow_open: the open fails. Safe in a signal
// handler.
void pcap_break_open();
void pcap_allow_open();

// "-" writes the standard output. A file that cannot be opened leaves the
// system's reason in errno as well as in the handle's text.
pcap_dump_file* pcap_dump_open(pcap_t* handle, const char* name);
pcap_dump_file* pcap_dump_open_stream(pcap_t* handle, FILE* stream);
pcap_dump_file* pcap_dump_open_append(pcap_t* handle, const char* name);
// A packet_callback: user is the pcap_dump_file. Write errors stay in the stream.
// Records read from a file in the form written here may be held back and
// written together, at the latest when the reading loop returns; flush, close
// and ftell account for them, the bare stream does not.
void pcap_dump(void* user, const pcap_packet_header* header, const uint8_t* bytes);
int pcap_dump_flush(pcap_dump_file* file);
// 0, or -1 when the stream was in error or closing failed.
int pcap_dump_close(pcap_dump_file* file);
long pcap_dump_ftell(pcap_dump_file* file);
int64_t pcap_dump_ftell64(pcap_dump_file* file);
FILE* pcap_dump_stream(pcap_dump_file* file);
// An output that can keep its writer waiting (a pipe, a FIFO, a terminal)
// goes on after a signal, so that no record is cut short, until *flag is set:
// from then on a write that would wait is given up, and the stream is in
// error with errno ECANCELED. Nothing changes for an output that never waits.
void pcap_dump_give_up_on(pcap_dump_file* file, const volatile sig_atomic_t* flag);

// --- Writing to a descriptor whose reader may stop reading ----------------

// Writes the bytes whole, going on after a signal handler. Once *give_up is
// set (a null flag never is), only what the descriptor takes without waiting
// is written. The count written: short on an error, with errno set, or with
// errno ECANCELED where the rest would have had to wait.
size_t write_fully(int fd, const void* data, size_t length, const volatile sig_atomic_t* give_up);

// --- Dead handles ---------------------------------------------------------

pcap_t* pcap_open_dead(int link_type, int snapshot);
pcap_t* pcap_open_dead_with_tstamp_precision(int link_type, int snapshot, unsigned precision);

// --- BPF machine ----------------------------------------------------------

// Result: bytes to accept, 0 to reject. No instructions at all accepts all.
uint32_t bpf_run_with_aux(const bpf_instruction* instructions, const uint8_t* packet, uint32_t wire_length,
                          uint32_t captured_length, const vlan_aux_data* aux);
uint32_t bpf_run(const bpf_instruction* instructions, const uint8_t* packet, uint32_t wire_length,
                 uint32_t captured_length);
uint32_t pcap_filter_packet(const filter_program* program, const pcap_packet_header* header, const uint8_t* bytes);
// True when valid.
bool bpf_check_program(const bpf_instruction* instructions, int count);
void pcap_free_filter_program(filter_program* program);

// BPF opcode parts. The kernel's headers define the same names and values as
// macros; whichever comes first is used.
#ifndef BPF_LD
constexpr uint16_t BPF_LD = 0x00;
constexpr uint16_t BPF_LDX = 0x01;
constexpr uint16_t BPF_ST = 0x02;
constexpr uint16_t BPF_STX = 0x03;
constexpr uint16_t BPF_ALU = 0x04;
constexpr uint16_t BPF_JMP = 0x05;
constexpr uint16_t BPF_RET = 0x06;
constexpr uint16_t BPF_MISC = 0x07;
constexpr uint16_t BPF_W = 0x00;
constexpr uint16_t BPF_H = 0x08;
constexpr uint16_t BPF_B = 0x10;
constexpr uint16_t BPF_IMM = 0x00;
constexpr uint16_t BPF_ABS = 0x20;
constexpr uint16_t BPF_IND = 0x40;
constexpr uint16_t BPF_MEM = 0x60;
constexpr uint16_t BPF_LEN = 0x80;
constexpr uint16_t BPF_MSH = 0xA0;
constexpr uint16_t BPF_ADD = 0x00;
constexpr uint16_t BPF_SUB = 0x10;
constexpr uint16_t BPF_MUL = 0x20;
constexpr uint16_t BPF_DIV = 0x30;
constexpr uint16_t BPF_OR = 0x40;
constexpr uint16_t BPF_AND = 0x50;
constexpr uint16_t BPF_LSH = 0x60;
constexpr uint16_t BPF_RSH = 0x70;
constexpr uint16_t BPF_NEG = 0x80;
constexpr uint16_t BPF_MOD = 0x90;
constexpr uint16_t BPF_XOR = 0xA0;
constexpr uint16_t BPF_JA = 0x00;
constexpr uint16_t BPF_JEQ = 0x10;
constexpr uint16_t BPF_JGT = 0x20;
constexpr uint16_t BPF_JGE = 0x30;
constexpr uint16_t BPF_JSET = 0x40;
constexpr uint16_t BPF_K = 0x00;
constexpr uint16_t BPF_X = 0x08;
#endif
#ifndef BPF_TAX
constexpr uint16_t BPF_A = 0x10;
constexpr uint16_t BPF_TAX = 0x00;
constexpr uint16_t BPF_TXA = 0x80;
#endif
#ifndef BPF_MEMWORDS
constexpr int BPF_MEMWORDS = 16;
#endif

// Ancillary loads answered from the Linux auxiliary data.
constexpr uint32_t BPF_AUX_VLAN_TAG = 0xFFFFF02C;
constexpr uint32_t BPF_AUX_VLAN_TAG_PRESENT = 0xFFFFF030;
constexpr uint32_t BPF_AUX_PROTOCOL = 0xFFFFF000;
constexpr uint32_t BPF_AUX_PACKET_TYPE = 0xFFFFF004;
constexpr uint32_t BPF_AUX_INTERFACE_INDEX = 0xFFFFF008;

// --- Link types -----------------------------------------------------------

// Link-type numbers, one per row of the link-type name table.
enum : int {
    DLT_NULL = 0,
    DLT_EN10MB = 1,
    DLT_IEEE802 = 6,
    DLT_ARCNET = 7,
    DLT_SLIP = 8,
    DLT_PPP = 9,
    DLT_FDDI = 10,
    DLT_ATM_RFC1483 = 11,
    DLT_RAW = 12,
    DLT_SLIP_BSDOS = 15,
    DLT_PPP_BSDOS = 16,
    DLT_ATM_CLIP = 19,
    DLT_PPP_SERIAL = 50,
    DLT_PPP_ETHER = 51,
    DLT_SYMANTEC_FIREWALL = 99,
    DLT_C_HDLC = 104,
    DLT_IEEE802_11 = 105,
    DLT_FRELAY = 107,
    DLT_LOOP = 108,
    DLT_ENC = 109,
    DLT_LINUX_SLL = 113,
    DLT_LTALK = 114,
    DLT_PFLOG = 117,
    DLT_PFSYNC = 246,
    DLT_PRISM_HEADER = 119,
    DLT_IP_OVER_FC = 122,
    DLT_SUNATM = 123,
    DLT_IEEE802_11_RADIO = 127,
    DLT_ARCNET_LINUX = 129,
    DLT_JUNIPER_MLPPP = 130,
    DLT_JUNIPER_MLFR = 131,
    DLT_JUNIPER_ES = 132,
    DLT_JUNIPER_GGSN = 133,
    DLT_JUNIPER_MFR = 134,
    DLT_JUNIPER_ATM2 = 135,
    DLT_JUNIPER_SERVICES = 136,
    DLT_JUNIPER_ATM1 = 137,
    DLT_APPLE_IP_OVER_IEEE1394 = 138,
    DLT_MTP2_WITH_PHDR = 139,
    DLT_MTP2 = 140,
    DLT_MTP3 = 141,
    DLT_SCCP = 142,
    DLT_DOCSIS = 143,
    DLT_LINUX_IRDA = 144,
    DLT_IEEE802_11_RADIO_AVS = 163,
    DLT_JUNIPER_MONITOR = 164,
    DLT_BACNET_MS_TP = 165,
    DLT_PPP_PPPD = 166,
    DLT_JUNIPER_PPPOE = 167,
    DLT_JUNIPER_PPPOE_ATM = 168,
    DLT_GPRS_LLC = 169,
    DLT_GPF_T = 170,
    DLT_GPF_F = 171,
    DLT_JUNIPER_PIC_PEER = 174,
    DLT_ERF_ETH = 175,
    DLT_ERF_POS = 176,
    DLT_LINUX_LAPD = 177,
    DLT_JUNIPER_ETHER = 178,
    DLT_JUNIPER_PPP = 179,
    DLT_JUNIPER_FRELAY = 180,
    DLT_JUNIPER_CHDLC = 181,
    DLT_MFR = 182,
    DLT_JUNIPER_VP = 183,
    DLT_A429 = 184,
    DLT_A653_ICM = 185,
    DLT_USB_FREEBSD = 186,
    DLT_BLUETOOTH_HCI_H4 = 187,
    DLT_IEEE802_16_MAC_CPS = 188,
    DLT_USB_LINUX = 189,
    DLT_CAN20B = 190,
    DLT_IEEE802_15_4_LINUX = 191,
    DLT_PPI = 192,
    DLT_IEEE802_16_MAC_CPS_RADIO = 193,
    DLT_JUNIPER_ISM = 194,
    DLT_IEEE802_15_4 = 195,
    DLT_SITA = 196,
    DLT_ERF = 197,
    DLT_RAIF1 = 198,
    DLT_IPMB_KONTRON = 199,
    DLT_JUNIPER_ST = 200,
    DLT_BLUETOOTH_HCI_H4_WITH_PHDR = 201,
    DLT_AX25_KISS = 202,
    DLT_IPMB_LINUX = 209,
    DLT_IEEE802_15_4_NONASK_PHY = 215,
    DLT_MPLS = 219,
    DLT_LINUX_EVDEV = 216,
    DLT_USB_LINUX_MMAPPED = 220,
    DLT_DECT = 221,
    DLT_AOS = 222,
    DLT_WIHART = 223,
    DLT_FC_2 = 224,
    DLT_FC_2_WITH_FRAME_DELIMS = 225,
    DLT_IPNET = 226,
    DLT_CAN_SOCKETCAN = 227,
    DLT_IPV4 = 228,
    DLT_IPV6 = 229,
    DLT_IEEE802_15_4_NOFCS = 230,
    DLT_DBUS = 231,
    DLT_JUNIPER_VS = 232,
    DLT_JUNIPER_SRX_E2E = 233,
    DLT_JUNIPER_FIBRECHANNEL = 234,
    DLT_DVB_CI = 235,
    DLT_MUX27010 = 236,
    DLT_STANAG_5066_D_PDU = 237,
    DLT_JUNIPER_ATM_CEMIC = 238,
    DLT_NFLOG = 239,
    DLT_NETANALYZER = 240,
    DLT_NETANALYZER_TRANSPARENT = 241,
    DLT_IPOIB = 242,
    DLT_MPEG_2_TS = 243,
    DLT_NG40 = 244,
    DLT_NFC_LLCP = 245,
    DLT_INFINIBAND = 247,
    DLT_SCTP = 248,
    DLT_USBPCAP = 249,
    DLT_RTAC_SERIAL = 250,
    DLT_BLUETOOTH_LE_LL = 251,
    DLT_NETLINK = 253,
    DLT_BLUETOOTH_LINUX_MONITOR = 254,
    DLT_BLUETOOTH_BREDR_BB = 255,
    DLT_BLUETOOTH_LE_LL_WITH_PHDR = 256,
    DLT_PROFIBUS_DL = 257,
    DLT_PKTAP = 258,
    DLT_EPON = 259,
    DLT_IPMI_HPM_2 = 260,
    DLT_ZWAVE_R1_R2 = 261,
    DLT_ZWAVE_R3 = 262,
    DLT_WATTSTOPPER_DLM = 263,
    DLT_ISO_14443 = 264,
    DLT_RDS = 265,
    DLT_USB_DARWIN = 266,
    DLT_OPENFLOW = 267,
    DLT_SDLC = 268,
    DLT_TI_LLN_SNIFFER = 269,
    DLT_VSOCK = 271,
    DLT_NORDIC_BLE = 272,
    DLT_DOCSIS31_XRA31 = 273,
    DLT_ETHERNET_MPACKET = 274,
    DLT_DISPLAYPORT_AUX = 275,
    DLT_LINUX_SLL2 = 276,
    DLT_OPENVIZSLA = 278,
    DLT_EBHSCR = 279,
    DLT_VPP_DISPATCH = 280,
    DLT_DSA_TAG_BRCM = 281,
    DLT_DSA_TAG_BRCM_PREPEND = 282,
    DLT_IEEE802_15_4_TAP = 283,
    DLT_DSA_TAG_DSA = 284,
    DLT_DSA_TAG_EDSA = 285,
    DLT_ELEE = 286,
    DLT_Z_WAVE_SERIAL = 287,
    DLT_USB_2_0 = 288,
    DLT_ATSC_ALP = 289,
};
