// Protocol names of 'proto' and 'protochain', and the 'protochain' walk over
// the IPv4 or IPv6 header chain, which the filter program runs as a loop.
#include "capture/filter/compiler.h"
#include "capture/registries/ethertypes.h"
#include "capture/registries/ip_protocols.h"
#include "capture/registries/nlpids.h"

#include <cstring>

int lookup_protocol_name(compiler_state* state, const char* name, int protocol)
{
    switch (protocol) {
    case PROTO_DEFAULT:
    case PROTO_IP:
    case PROTO_IP6: {
        int number = lookup_ip_protocol_number(name);
        if (number == -1)
            cg_raise_error(state, "unknown ip proto '%s'", name);
        return number;
    }
    case PROTO_LINK: {
        int number = lookup_ethertype_name(name);
        if (number == -1)
            number = lookup_llc_sap_name(name);
        if (number == -1)
            cg_raise_error(state, "unknown ether proto '%s'", name);
        return number;
    }
    case PROTO_ISO:
        if (strcmp(name, "esis") == 0)
            return nlpid_esis;
        if (strcmp(name, "isis") == 0)
            return nlpid_isis;
        if (strcmp(name, "clnp") == 0)
            return nlpid_clnp;
        cg_raise_error(state, "unknown osi proto '%s'", name);
    default:
        return -1;
    }
}

namespace
{

// The loop's statements in program order; conditional jumps name their
// targets by node, the backward ja by distance.
struct chain_builder : stmt_builder {
    // The ja offset from jump back to again, in two's complement.
    uint32_t distance_back(const cg_stmt_list* again, const cg_stmt_list* jump) const
    {
        uint32_t steps = 0;
        for (const cg_stmt_list* node = again; node != jump; node = node->next)
            ++steps;
        return static_cast<uint32_t>(-static_cast<int32_t>(steps) - 1);
    }

    // Moves X past the header at X, whose length byte counts units beyond
    // the first length_bias ones; the next-header byte waits in M[reg].
    cg_stmt_list* skip_header(uint32_t network, int reg, uint32_t length_bias, uint32_t unit, const cg_stmt_list* again)
    {
        uint32_t r = static_cast<uint32_t>(reg);
        cg_stmt_list* first = add(BPF_LD | BPF_IND | BPF_B, network);
        add(BPF_ST, r);
        add(BPF_LD | BPF_IND | BPF_B, network + 1);
        add(BPF_ALU | BPF_ADD | BPF_K, length_bias);
        add(BPF_ALU | BPF_MUL | BPF_K, unit);
        add(BPF_ALU | BPF_ADD | BPF_X);
        add(BPF_OP_TAX);
        add(BPF_LD | BPF_MEM, r);
        cg_stmt_list* jump = add(BPF_JMP | BPF_JA);
        jump->s.k = distance_back(again, jump);
        return first;
    }
};

cg_stmt_list* add_jeq(chain_builder& chain, uint32_t k)
{
    return chain.add(BPF_JMP | BPF_JEQ | BPF_K, k);
}

cg_block* protochain_walk(compiler_state* state, uint32_t number, int protocol)
{
    if (state->link_payload.is_variable)
        cg_raise_link_error(state, "'protochain' not supported with variable length headers");
    int reg = scratch_alloc(state);
    state->no_optimize = 1;

    bool ipv6 = protocol == PROTO_IP6;
    cg_block* version = gen_link_type_test(state, ipv6 ? ethertype_ipv6 : ethertype_ipv4);
    chain_builder chain{state};
    chain.add(gen_load_relative(state, ANCHOR_NETWORK, ipv6 ? 6 : 9, BPF_B));
    uint32_t network = state->link_payload.constant_part + state->network_offset;
    if (ipv6)
        chain.add(BPF_LDX | BPF_IMM, 40);
    else
        chain.add(BPF_LDX | BPF_MSH | BPF_B, network);

    cg_stmt_list* again = add_jeq(chain, number);
    cg_stmt_list* no_next = add_jeq(chain, ip_protocol_no_next_header);
    cg_stmt_list* to_ah_test;
    if (ipv6) {
        cg_stmt_list* extensions[4];
        cg_stmt_list* previous = no_next;
        int i = 0;
        for (uint32_t type :
             {ip_protocol_hop_options, ip_protocol_destination_options, ip_protocol_routing, ip_protocol_fragment}) {
            extensions[i] = add_jeq(chain, type);
            previous->s.jump_false = extensions[i];
            previous = extensions[i++];
        }
        cg_stmt_list* skip = chain.skip_header(network, reg, 1, 8, again);
        for (cg_stmt_list* test : extensions)
            test->s.jump_true = skip;
        to_ah_test = extensions[3];
    } else {
        // A no-op between the tests keeps each jump's target a node of its own.
        cg_stmt_list* fix = chain.add(BPF_ALU | BPF_ADD | BPF_K, 0);
        no_next->s.jump_false = fix;
        to_ah_test = nullptr;
    }
    cg_stmt_list* ah_test = add_jeq(chain, ip_protocol_ah);
    if (to_ah_test != nullptr)
        to_ah_test->s.jump_false = ah_test;
    ah_test->s.jump_true = chain.skip_header(network, reg, 2, 4, again);
    cg_stmt_list* end = chain.add(BPF_ALU | BPF_ADD | BPF_K, 0);
    again->s.jump_true = end;
    again->s.jump_false = no_next;
    no_next->s.jump_true = end;
    ah_test->s.jump_false = end;

    cg_block* b = cg_new_block(state, BPF_JMP | BPF_JEQ | BPF_K);
    b->statements = chain.head;
    b->branch.k = number;
    scratch_free(state, reg);
    return all_of({version, b});
}

} // namespace

cg_block* gen_protochain(compiler_state* state, uint32_t number, int protocol)
{
    switch (protocol) {
    case PROTO_DEFAULT:
        return any_of({gen_protochain(state, number, PROTO_IP), gen_protochain(state, number, PROTO_IP6)});
    case PROTO_IP:
    case PROTO_IP6:
        return protochain_walk(state, number, protocol);
    default:
        cg_raise_error(state, "bad protocol applied for 'protochain'");
    }
}
