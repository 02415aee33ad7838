// Stub code-generator entries for the primitives that are not built yet. Each
// refuses its primitive with an error text; the real entry replaces its stub
// here.
#include "capture/filter/compiler.h"

namespace {

// An entry arms the jump point, so the refusal comes back as a null result.
cg_block* refuse_block(compiler_state* state, const char* what)
{
    return cg_entry(state, [&]() -> cg_block* { cg_raise_error(state, "%s not implemented", what); });
}

arith_expr* refuse_arith(compiler_state* state, const char* what)
{
    return cg_entry(state, [&]() -> arith_expr* { cg_raise_error(state, "%s not implemented", what); });
}

} // namespace

// --- Name and number operands -------------------------------------------------

cg_block* gen_name_operand(compiler_state* state, const char*, qualifier_set)
{
    return refuse_block(state, "name operand");
}

cg_block* gen_number_operand(compiler_state* state, const char*, uint32_t, qualifier_set)
{
    return refuse_block(state, "number operand");
}

cg_block* gen_ipv4_net_mask(compiler_state* state, const char*, const char*, uint32_t, qualifier_set)
{
    return refuse_block(state, "network with mask");
}

cg_block* gen_ipv6_operand(compiler_state* state, const char*, uint32_t, qualifier_set)
{
    return refuse_block(state, "IPv6 address operand");
}

cg_block* gen_arcnet_operand(compiler_state* state, const char*, qualifier_set)
{
    return refuse_block(state, "ARCnet address operand");
}

// --- Arithmetic ---------------------------------------------------------------

arith_expr* gen_packet_load(compiler_state* state, int, arith_expr*, int)
{
    return refuse_arith(state, "packet data access");
}

cg_block* gen_relation(compiler_state* state, int, arith_expr*, arith_expr*, int)
{
    return refuse_block(state, "relation");
}

arith_expr* gen_packet_length_value(compiler_state* state)
{
    return refuse_arith(state, "len");
}

arith_expr* gen_constant_value(compiler_state* state, uint32_t)
{
    return refuse_arith(state, "arithmetic");
}

arith_expr* gen_arith_negate(compiler_state* state, arith_expr*)
{
    return refuse_arith(state, "arithmetic");
}

arith_expr* gen_arith_binary(compiler_state* state, int, arith_expr*, arith_expr*)
{
    return refuse_arith(state, "arithmetic");
}

cg_block* gen_length_at_least(compiler_state* state, uint32_t)
{
    return refuse_block(state, "greater");
}

cg_block* gen_length_at_most(compiler_state* state, uint32_t)
{
    return refuse_block(state, "less");
}

cg_block* gen_byte_test(compiler_state* state, int, uint32_t, uint32_t)
{
    return refuse_block(state, "byte");
}

// --- Special primitives ----------------------------------------------------------

cg_block* gen_broadcast_test(compiler_state* state, int)
{
    return refuse_block(state, "broadcast");
}

cg_block* gen_multicast_test(compiler_state* state, int)
{
    return refuse_block(state, "multicast");
}

cg_block* gen_ifindex_test(compiler_state* state, uint32_t)
{
    return refuse_block(state, "ifindex");
}

cg_block* gen_direction_test(compiler_state* state, int outbound)
{
    return refuse_block(state, outbound ? "outbound" : "inbound");
}

cg_block* gen_pflog_ifname_test(compiler_state* state, const char*)
{
    return refuse_block(state, "ifname");
}

cg_block* gen_pflog_ruleset_test(compiler_state* state, const char*)
{
    return refuse_block(state, "ruleset");
}

cg_block* gen_pflog_rulenum_test(compiler_state* state, uint32_t)
{
    return refuse_block(state, "rnr");
}

cg_block* gen_pflog_subrulenum_test(compiler_state* state, uint32_t)
{
    return refuse_block(state, "srnr");
}

cg_block* gen_pflog_reason_test(compiler_state* state, int)
{
    return refuse_block(state, "reason");
}

cg_block* gen_pflog_action_test(compiler_state* state, int)
{
    return refuse_block(state, "action");
}

cg_block* gen_wlan_type_test(compiler_state* state, uint32_t, uint32_t)
{
    return refuse_block(state, "802.11 type");
}

cg_block* gen_wlan_dir_test(compiler_state* state, uint32_t)
{
    return refuse_block(state, "802.11 dir");
}

// --- Encapsulations ---------------------------------------------------------------

cg_block* gen_vlan_test(compiler_state* state, uint32_t, int)
{
    return refuse_block(state, "vlan");
}

cg_block* gen_mpls_test(compiler_state* state, uint32_t, int)
{
    return refuse_block(state, "mpls");
}

cg_block* gen_pppoe_discovery_test(compiler_state* state)
{
    return refuse_block(state, "pppoed");
}

cg_block* gen_pppoe_session_test(compiler_state* state, uint32_t, int)
{
    return refuse_block(state, "pppoes");
}

cg_block* gen_geneve_test(compiler_state* state, uint32_t, int)
{
    return refuse_block(state, "geneve");
}

// Called by inner generators only, under an armed entry.
cg_block* gen_geneve_inner_link_check(compiler_state* state)
{
    cg_raise_error(state, "geneve not implemented");
}

// --- ATM and SS7 ------------------------------------------------------------------------

cg_block* gen_atm_field_test(compiler_state* state, int field, uint32_t, int, int)
{
    return refuse_block(state, field == 52 ? "vci" : "vpi");
}

cg_block* gen_atm_field_test_internal(compiler_state* state, int, uint32_t, int, int)
{
    cg_raise_error(state, "SunATM filtering not implemented");
}

cg_block* gen_atm_llc_test(compiler_state* state)
{
    cg_raise_error(state, "SunATM filtering not implemented");
}

cg_block* gen_atm_type_test(compiler_state* state, int)
{
    return refuse_block(state, "ATM circuit type");
}

cg_block* gen_atm_signalling_test(compiler_state* state, int)
{
    return refuse_block(state, "ATM signalling");
}

cg_block* gen_mtp2_type_test(compiler_state* state, int)
{
    return refuse_block(state, "MTP2 signal unit type");
}

cg_block* gen_mtp3_field_test(compiler_state* state, int, uint32_t, int, int)
{
    return refuse_block(state, "MTP3 field");
}

// --- Optimizer ------------------------------------------------------------------------------

// The graph goes to the emitter as the grammar built it.
int cg_optimize(cg_program*, char*)
{
    return 0;
}
