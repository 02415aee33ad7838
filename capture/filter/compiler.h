// The filter compiler's internal records and the code-generator entries the
// grammar calls. Internal to capture/filter.
#pragma once

#include "capture/handle.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

struct addrinfo;
struct cg_block;
struct cg_stmt_list;

// --- Flow graph -------------------------------------------------------------

struct cg_stmt {
    int opcode;
    // Targets of a conditional jump placed inside a statement list.
    cg_stmt_list* jump_true;
    cg_stmt_list* jump_false;
    uint32_t k;
};

struct cg_stmt_list {
    cg_stmt s;
    cg_stmt_list* next;
};

struct cg_edge {
    uint32_t id;
    int code;
    cg_block* successor;
    cg_block* predecessor;
    cg_edge* next;
};

// 16 scratch slots, A and X.
constexpr int CG_ATOM_COUNT = 18;

// Fields are grouped by use, 64 bytes to a group: the optimizer's sweeps over
// every block read the edges and the first group far more often than the
// rest, and A, X and the branch together.
struct cg_block {
    cg_edge true_edge;
    cg_edge false_edge;

    uint32_t id;
    int mark;
    int level;
    int output_value;
    cg_stmt_list* statements;
    cg_block* link;
    cg_edge* incoming;
    uint32_t def, kill, in_use, out_use;
    cg_block* head;

    uint32_t values[CG_ATOM_COUNT];
    cg_stmt branch;
    uint32_t long_jump_true;
    uint32_t long_jump_false;
    int offset;
    // 0: the true successor is the success slot; 1: the false one.
    int sense;
    // Atoms the block's own code reads before writing them.
    uint32_t local_use;
};

struct cg_program {
    cg_block* root;
    int current_mark;
};

// --- Header model -----------------------------------------------------------

struct header_offset {
    int is_variable;
    uint32_t constant_part; // all ones: the link type has no such field
    int reg;                // scratch slot of the variable part, -1 until needed
};

enum load_anchor : int {
    ANCHOR_PACKET = 0,
    ANCHOR_LINK_HEADER = 1,
    ANCHOR_PREV_LINK_HEADER = 2,
    ANCHOR_LLC = 3,
    ANCHOR_PREV_MPLS_HEADER = 4,
    ANCHOR_LINK_TYPE = 5,
    ANCHOR_NETWORK = 6,
    ANCHOR_NETWORK_NOSNAP = 7,
    ANCHOR_IPV4_TRANSPORT = 8,
    ANCHOR_IPV6_TRANSPORT = 9,
};

constexpr uint32_t NO_OFFSET = 0xffffffff;

// Register transfers, whose parts the BPF header keeps in a separate set.
constexpr int BPF_OP_TAX = BPF_MISC | static_cast<int>(BPF_TAX);
constexpr int BPF_OP_TXA = BPF_MISC | static_cast<int>(BPF_TXA);

// --- Qualifiers ---------------------------------------------------------------

enum : uint8_t {
    KIND_DEFAULT = 0,
    KIND_HOST = 1,
    KIND_NET = 2,
    KIND_PORT = 3,
    KIND_GATEWAY = 4,
    KIND_PROTO = 5,
    KIND_PROTOCHAIN = 6,
    KIND_PORTRANGE = 7,
    QUALIFIER_UNSET = 255,
};

enum : uint8_t {
    PROTO_DEFAULT = 0,
    PROTO_LINK,
    PROTO_IP,
    PROTO_ARP,
    PROTO_RARP,
    PROTO_SCTP,
    PROTO_TCP,
    PROTO_UDP,
    PROTO_ICMP,
    PROTO_IGMP,
    PROTO_IGRP,
    PROTO_ATALK,
    PROTO_DECNET,
    PROTO_LAT,
    PROTO_SCA,
    PROTO_MOPRC,
    PROTO_MOPDL,
    PROTO_IP6,
    PROTO_ICMP6,
    PROTO_AH,
    PROTO_ESP,
    PROTO_PIM,
    PROTO_VRRP,
    PROTO_AARP,
    PROTO_ISO,
    PROTO_ESIS,
    PROTO_ISIS,
    PROTO_CLNP,
    PROTO_STP,
    PROTO_IPX,
    PROTO_NETBEUI,
    PROTO_L1,
    PROTO_L2,
    PROTO_IIH,
    PROTO_SNP,
    PROTO_CSNP,
    PROTO_PSNP,
    PROTO_LSP,
    PROTO_RADIO,
    PROTO_CARP,
    PROTO_LAST = PROTO_CARP,
};

enum : uint8_t {
    DIR_DEFAULT = 0,
    DIR_SRC = 1,
    DIR_DST = 2,
    DIR_SRC_OR_DST = 3,
    DIR_SRC_AND_DST = 4,
    DIR_ADDR1 = 5,
    DIR_ADDR2 = 6,
    DIR_ADDR3 = 7,
    DIR_ADDR4 = 8,
    DIR_RA = 9,
    DIR_TA = 10,
};

// Transport protocol of the port tests meaning TCP, UDP and SCTP alike.
constexpr int PROTO_UNSPECIFIED = -1;

struct qualifier_set {
    uint8_t kind;
    uint8_t protocol;
    uint8_t direction;
};

constexpr qualifier_set QUALIFIERS_UNSET = {QUALIFIER_UNSET, QUALIFIER_UNSET, QUALIFIER_UNSET};

// --- Arithmetic values --------------------------------------------------------

struct arith_expr {
    cg_block* checks;
    cg_stmt_list* statements;
    int32_t reg;
};

// --- Compiler state -------------------------------------------------------------

constexpr int CG_POOL_CHUNKS = 16;

struct cg_pool_chunk {
    size_t bytes_left;
    uint8_t* memory;
};

// One per pcap_compile call. The jump point of the design is the innermost
// code-generator entry running (cg_entry), the optimizer or the emitter: a
// raise throws cg_unwind, which only those catch.
struct compiler_state {
    pcap_t* handle;
    int error_set;
    cg_program program;
    int snapshot_length;
    int link_type;
    int prev_link_type;
    int outermost_link_type;
    uint32_t netmask;
    int no_optimize;
    uint32_t mpls_depth;
    uint32_t vlan_depth;
    uint32_t fddi_pad;
    addrinfo* pending_addrinfo;
    uint8_t* pending_mac;
    header_offset link_header;
    header_offset prev_link_header;
    header_offset outermost_link_header;
    header_offset link_payload;
    header_offset link_type_field;
    int is_atm;
    int in_geneve;
    int vlan_offset_variable;
    uint32_t vpi_offset, vci_offset, atm_proto_offset;
    uint32_t mtp2_li_offset, mtp2_li_hsl_offset, mtp3_sio_offset, mtp3_opc_offset, mtp3_dpc_offset, mtp3_sls_offset;
    uint32_t atm_payload_offset;
    uint32_t network_offset;
    uint32_t network_offset_nosnap;
    int reg_used[BPF_MEMWORDS];
    int next_reg;
    cg_pool_chunk pool_chunks[CG_POOL_CHUNKS];
    int cur_chunk;
    // The error text says what the handle's own link type lacks: the
    // expression may compile for another link type.
    int error_on_link_type;
    // The link type alone answered whether it carries a protocol (it never
    // or always does).
    int link_answered;
    // Protocol tests compare a stand-in field instead of answering from the
    // link type: the pass that asks whether an expression rejects every
    // packet only because of its link type.
    int link_stand_in;
    int rejects_all;
};

// --- Errors and unwinding ---------------------------------------------------------

// Thrown by the raise functions; caught only by the frame that armed the jump
// point (cg_entry, cg_finish_parse, pcap_compile's accept-all step, the
// optimizer and the emitter).
struct cg_unwind {
};

void cg_record_error(compiler_state* state, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void cg_raise_error(compiler_state* state, const char* format, ...) __attribute__((format(printf, 2, 3)));
// For what the link type in force lacks (a header, a field, a kind of test).
// Only the handle's own link layer is blamed: an inner frame the expression
// moved to (Geneve, PPPoE, LANE) fails alike in every file.
[[noreturn]] void cg_raise_link_error(compiler_state* state, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
[[noreturn]] void cg_syntax_error(compiler_state* state);

// Arms the jump point around a code-generator entry: the entry's result, or
// null after an error unwound to it.
template <typename Body> auto cg_entry(compiler_state*, Body body) -> decltype(body())
{
    try {
        return body();
    } catch (const cg_unwind&) {
        return nullptr;
    }
}

// --- Memory pool -----------------------------------------------------------------

void cg_pool_init(compiler_state* state);
void* cg_pool_try_alloc(compiler_state* state, size_t size);
void* cg_pool_alloc(compiler_state* state, size_t size);
void cg_pool_free_all(compiler_state* state);

// --- Scratch registers -------------------------------------------------------------

int scratch_alloc(compiler_state* state);
void scratch_free(compiler_state* state, int reg);
void scratch_reset(compiler_state* state);

// --- Blocks, statements and combination ------------------------------------------------

cg_block* cg_new_block(compiler_state* state, int opcode);
cg_stmt_list* cg_new_stmt(compiler_state* state, int opcode);
cg_stmt_list* cg_new_stmt_k(compiler_state* state, int opcode, uint32_t k);
cg_block* gen_return_block(compiler_state* state, uint32_t k);
void cg_patch_exits(cg_block* list, cg_block* target);
void cg_merge_exits(cg_block* list, cg_block* other);
void gen_conjoin(cg_block* b0, cg_block* b1);
void gen_disjoin(cg_block* b0, cg_block* b1);
void gen_negate(cg_block* b);
// b0 and then b1 when b0 is not null; the block that stands for the result.
cg_block* gen_conjoin_optional(cg_block* b0, cg_block* b1);
// All tests in order, or any of them in order. A braced list is evaluated left
// to right, so the tests are also built in the order written, which decides
// scratch registers and which error comes first.
cg_block* all_of(std::initializer_list<cg_block*> tests);
cg_block* any_of(std::initializer_list<cg_block*> tests);
int cg_finish_parse(compiler_state* state, cg_block* p);
void append_stmts(cg_stmt_list* list, cg_stmt_list* more);
// more after list, either may be empty; the head of the result.
cg_stmt_list* chain_stmts(cg_stmt_list* list, cg_stmt_list* more);

// Appends statements, or whole lists, to a list that starts at head.
struct stmt_builder {
    compiler_state* state;
    cg_stmt_list* head = nullptr;
    cg_stmt_list* tail = nullptr;

    cg_stmt_list* add(cg_stmt_list* list)
    {
        if (tail == nullptr)
            head = list;
        else
            tail->next = list;
        for (tail = list; tail->next != nullptr; tail = tail->next) {
        }
        return list;
    }

    cg_stmt_list* add(int opcode, uint32_t k = 0) { return add(cg_new_stmt_k(state, opcode, k)); }
};

cg_block* gen_compare(compiler_state* state, int anchor, uint32_t offset, int size, uint32_t mask, int jump_kind,
                      int reverse, uint32_t value);
cg_block* gen_compare_eq(compiler_state* state, int anchor, uint32_t offset, int size, uint32_t value);
cg_block* gen_compare_gt(compiler_state* state, int anchor, uint32_t offset, int size, uint32_t value);
cg_block* gen_compare_ge(compiler_state* state, int anchor, uint32_t offset, int size, uint32_t value);
cg_block* gen_compare_lt(compiler_state* state, int anchor, uint32_t offset, int size, uint32_t value);
cg_block* gen_compare_le(compiler_state* state, int anchor, uint32_t offset, int size, uint32_t value);
cg_block* gen_compare_masked(compiler_state* state, int anchor, uint32_t offset, int size, uint32_t value,
                             uint32_t mask);
cg_block* gen_compare_bytes(compiler_state* state, int anchor, uint32_t offset, uint32_t length, const uint8_t* bytes);
// A jset block on a byte load: true when any bit of the mask is set.
cg_block* gen_byte_bits_set(compiler_state* state, int anchor, uint32_t offset, uint32_t bits);
cg_block* gen_constant_test(compiler_state* state, int truth);
cg_block* gen_always_true(compiler_state* state);
cg_block* gen_always_false(compiler_state* state);

// --- Link-layer header model ----------------------------------------------------------

int cg_setup_link_layer(compiler_state* state, pcap_t* handle);
cg_stmt_list* gen_load_relative(compiler_state* state, int anchor, uint32_t offset, int size);
cg_stmt_list* gen_load_at_offset(compiler_state* state, header_offset* off, uint32_t offset, int size);
cg_stmt_list* gen_load_offset_register(compiler_state* state, header_offset* off);
cg_stmt_list* gen_load_ipv4_header_length(compiler_state* state);
// Raise "no such offset" when the link type lacks the offset (NO_OFFSET).
void require_offset(compiler_state* state, uint32_t offset, const char* what);
void require_network_layer(compiler_state* state);
void cg_insert_offset_code(compiler_state* state, cg_block* entry);
cg_block* gen_ppi_inner_type_check(compiler_state* state);
// Link-type families the primitives tell apart.
bool is_ethernet_family(int link_type);
// 802.11 frames, bare or behind a radio header other than PPI.
bool is_80211_header_family(int link_type);
// The same and PPI.
bool is_80211_family(int link_type);
bool is_juniper(int link_type);

// --- Link-type tests, LLC and SNAP ------------------------------------------------------

// The control byte of an unnumbered information frame, before the NLPID of a
// Frame Relay frame.
constexpr uint32_t FRAME_RELAY_UI = 0x03;

cg_block* gen_link_type_test(compiler_state* state, uint32_t protocol);
cg_block* gen_ethernet_type_test(compiler_state* state, uint32_t protocol);
cg_block* gen_cooked_type_test(compiler_state* state, uint32_t protocol);
cg_block* gen_loopback_family_test(compiler_state* state, uint32_t family);
cg_block* gen_ipnet_family_test(compiler_state* state, uint32_t protocol);
cg_block* gen_llc_type_test(compiler_state* state, uint32_t protocol);
uint32_t ethertype_to_ppp_protocol(uint32_t protocol);
cg_block* gen_prev_link_check(compiler_state* state);
cg_block* gen_snap_test(compiler_state* state, uint32_t oui, uint32_t type);
cg_block* gen_llc_present(compiler_state* state);
cg_block* gen_80211_data_frame_test(compiler_state* state);
cg_block* gen_mpls_payload_test(compiler_state* state, uint32_t protocol);
cg_block* gen_llc_keyword(compiler_state* state);
cg_block* gen_llc_i_keyword(compiler_state* state);
cg_block* gen_llc_s_keyword(compiler_state* state);
cg_block* gen_llc_u_keyword(compiler_state* state);
cg_block* gen_llc_s_subtype(compiler_state* state, uint32_t subtype);
cg_block* gen_llc_u_subtype(compiler_state* state, uint32_t subtype);

// --- Protocol keywords -------------------------------------------------------------------

cg_block* gen_protocol_keyword(compiler_state* state, int protocol);
cg_block* gen_protocol_keyword_test(compiler_state* state, int protocol);
cg_block* gen_protocol_number_test(compiler_state* state, uint32_t number, int protocol, int direction);
// The keyword of each protocol qualifier, for messages.
extern const char* const protocol_keywords[PROTO_LAST + 1];

// --- MAC addresses -----------------------------------------------------------------------

cg_block* gen_mac_operand(compiler_state* state, const char* text, qualifier_set q);
// The MAC address test of a link type that has MAC addresses (on Ethernet
// behind the check of an enclosing link layer), and the message for a host
// name the ethers database lacks.
struct link_mac_form {
    int link_type;
    cg_block* (*test)(compiler_state* state, const uint8_t* mac, int direction);
    const char* unknown_host;
};
// Null when the link type has no MAC addresses.
const link_mac_form* find_link_mac_form(int link_type);
uint8_t* parse_mac_address(const char* text);
int hex_digit_value(int c);

// --- Host, network and DECnet addresses ---------------------------------------------------

// IPv4 address and mask in host order; kind only chooses the word in messages.
cg_block* gen_host_test(compiler_state* state, uint32_t address, uint32_t mask, int protocol, int direction, int kind);
// 16-byte address and mask in network order.
cg_block* gen_host6_test(compiler_state* state, const uint8_t* address, const uint8_t* mask, int protocol,
                         int direction, int kind);
cg_block* gen_ipv4_address_test(compiler_state* state, uint32_t address, uint32_t mask, int direction,
                                uint32_t protocol, uint32_t source, uint32_t destination);
cg_block* gen_ipv6_address_test(compiler_state* state, const uint8_t* address, const uint8_t* mask, int direction,
                                uint32_t protocol, uint32_t source, uint32_t destination);
cg_block* gen_decnet_address_test(compiler_state* state, uint32_t address, int direction);

// --- Ports and protochain ---------------------------------------------------------------

// Transport protocol 6, 17, 132, or PROTO_UNSPECIFIED for all three.
cg_block* gen_first_fragment_test(compiler_state* state);
cg_block* gen_ipv4_port_test(compiler_state* state, uint32_t port, int transport, int direction);
cg_block* gen_ipv6_port_test(compiler_state* state, uint32_t port, int transport, int direction);
cg_block* gen_ipv4_port_range_test(compiler_state* state, uint32_t first, uint32_t last, int transport, int direction);
cg_block* gen_ipv6_port_range_test(compiler_state* state, uint32_t first, uint32_t last, int transport, int direction);
// The number of a 'proto' or 'protochain' name; -1 for qualifiers without names.
int lookup_protocol_name(compiler_state* state, const char* name, int protocol);
cg_block* gen_protochain(compiler_state* state, uint32_t number, int protocol);

// --- Arithmetic pieces shared with other primitives ---------------------------------------

arith_expr* gen_packet_load_internal(compiler_state* state, int protocol, arith_expr* index, int size);
cg_block* gen_relation_internal(compiler_state* state, int code, arith_expr* a0, arith_expr* a1, int reversed);
arith_expr* gen_constant_value_internal(compiler_state* state, uint32_t n);
cg_block* gen_length_test(compiler_state* state, int jump_kind, uint32_t n);
cg_stmt_list* stmt_load_a_scratch(compiler_state* state, const arith_expr* a);
cg_stmt_list* stmt_load_x_scratch(compiler_state* state, const arith_expr* a);

// --- Name-to-address lookups -------------------------------------------------------------

// None of these records an error; the caller chooses the message.
addrinfo* lookup_host_addrinfo(const char* name);
uint32_t lookup_network_number(const char* name);
// True with the port and its transport protocol (6, 17 or PROTO_UNSPECIFIED).
bool lookup_service_port(const char* name, uint32_t* port, int* transport);
// "first-last" service names: 1 with both ports and their transport protocol
// (PROTO_UNSPECIFIED when the two names differ in it), else 0.
int lookup_service_port_range(const char* text, uint32_t* first_port, uint32_t* last_port, int* transport);
// The host database's IPv4 addresses of a name, converted in place to host
// byte order; null when the name is unknown. The list belongs to the C
// library and lives until its next host look-up.
uint32_t** lookup_host_ipv4_list(const char* name);
// The resolver's status for a service of one transport (6 or 17); on success
// the port, or -1 when no IPv4 or IPv6 entry carries one.
int resolve_service_port(const char* name, int transport, int* port);
int lookup_ip_protocol_number(const char* name);
int lookup_ethertype_name(const char* name);
int lookup_llc_sap_name(const char* name);
// Bits given (8 per part), -1 when a part exceeds 255.
int parse_dotted_ipv4(const char* text, uint32_t* value);
// 32, or 0 when the text is not two numbers joined by a point.
int parse_decnet_address(const char* text, uint32_t* value);
// 6 bytes of plain heap memory, null when the name is unknown.
uint8_t* lookup_ether_host(const char* name);
int lookup_decnet_host(const char* name, uint32_t* value);

// --- Entries built in other files of the compiler --------------------------------------------

cg_block* gen_name_operand(compiler_state* state, const char* name, qualifier_set q);
cg_block* gen_number_operand(compiler_state* state, const char* text, uint32_t number, qualifier_set q);
cg_block* gen_ipv4_net_mask(compiler_state* state, const char* address, const char* mask, uint32_t length,
                            qualifier_set q);
cg_block* gen_ipv6_operand(compiler_state* state, const char* text, uint32_t length, qualifier_set q);
cg_block* gen_arcnet_operand(compiler_state* state, const char* text, qualifier_set q);

arith_expr* gen_packet_load(compiler_state* state, int protocol, arith_expr* index, int size);
cg_block* gen_relation(compiler_state* state, int code, arith_expr* a0, arith_expr* a1, int reversed);
arith_expr* gen_packet_length_value(compiler_state* state);
arith_expr* gen_constant_value(compiler_state* state, uint32_t n);
arith_expr* gen_arith_negate(compiler_state* state, arith_expr* a);
arith_expr* gen_arith_binary(compiler_state* state, int code, arith_expr* a0, arith_expr* a1);
cg_block* gen_length_at_least(compiler_state* state, uint32_t n);
cg_block* gen_length_at_most(compiler_state* state, uint32_t n);
cg_block* gen_byte_test(compiler_state* state, int op, uint32_t offset, uint32_t value);

cg_block* gen_broadcast_test(compiler_state* state, int protocol);
cg_block* gen_multicast_test(compiler_state* state, int protocol);
cg_block* gen_ifindex_test(compiler_state* state, uint32_t index);
cg_block* gen_direction_test(compiler_state* state, int outbound);
cg_block* gen_pflog_ifname_test(compiler_state* state, const char* name);
cg_block* gen_pflog_ruleset_test(compiler_state* state, const char* name);
cg_block* gen_pflog_rulenum_test(compiler_state* state, uint32_t number);
cg_block* gen_pflog_subrulenum_test(compiler_state* state, uint32_t number);
cg_block* gen_pflog_reason_test(compiler_state* state, int code);
cg_block* gen_pflog_action_test(compiler_state* state, int code);
cg_block* gen_wlan_type_test(compiler_state* state, uint32_t value, uint32_t mask);
cg_block* gen_wlan_dir_test(compiler_state* state, uint32_t direction);

cg_block* gen_vlan_test(compiler_state* state, uint32_t id, int has_id);
cg_block* gen_mpls_test(compiler_state* state, uint32_t label, int has_label);
cg_block* gen_pppoe_discovery_test(compiler_state* state);
cg_block* gen_pppoe_session_test(compiler_state* state, uint32_t session, int has_session);
cg_block* gen_geneve_test(compiler_state* state, uint32_t vni, int has_vni);
cg_block* gen_geneve_inner_link_check(compiler_state* state);

cg_block* gen_atm_field_test(compiler_state* state, int field, uint32_t value, int jump_kind, int reversed);
cg_block* gen_atm_field_test_internal(compiler_state* state, int field, uint32_t value, int jump_kind, int reversed);
cg_block* gen_atm_llc_test(compiler_state* state);
cg_block* gen_atm_type_test(compiler_state* state, int type);
cg_block* gen_atm_signalling_test(compiler_state* state, int type);
cg_block* gen_mtp2_type_test(compiler_state* state, int type);
cg_block* gen_mtp3_field_test(compiler_state* state, int field, uint32_t value, int jump_kind, int reversed);

// The optimizer: 0, or -1 with its message in errbuf. May replace the root.
int cg_optimize(cg_program* program, char* errbuf);

// --- Emitter ----------------------------------------------------------------------------

bpf_instruction* cg_emit_program(cg_program* program, cg_block* root, uint32_t* count, char* errbuf);
uint32_t cg_count_instructions(cg_program* program, cg_block* block);
uint32_t cg_live_stmt_count(const cg_stmt_list* list);
