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

// --- Optimizer ------------------------------------------------------------------------------

// The graph goes to the emitter as the grammar built it.
int cg_optimize(cg_program*, char*)
{
    return 0;
}
