// Lays the flow graph out as a BPF instruction array: every block after its
// predecessors, branch targets turned into 8-bit forward offsets, and an extra
// ja wherever a target is 256 or more instructions ahead.
//
// The walks use explicit stacks so that a graph of any depth is safe.
#include "capture/filter/compiler.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace
{

struct conversion_state {
    bpf_instruction* program;
    bpf_instruction* tail;
    char* errbuf;
    // A pass found a branch that needs a long-jump slot it does not have yet.
    bool needs_retry;
};

[[noreturn]] void cg_emit_error(conversion_state* conversion, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

void cg_emit_error(conversion_state* conversion, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(conversion->errbuf, PCAP_ERRBUF_SIZE, format, arguments);
    va_end(arguments);
    throw cg_unwind{};
}

bool is_live(const cg_stmt_list* node)
{
    return node->s.opcode != -1;
}

bool is_conditional_jump(int opcode)
{
    return (opcode & 0x07) == BPF_JMP && (opcode & 0xf0) != BPF_JA;
}

// A growable stack of blocks for the walks; malloc so that failure is an
// error text, not an exception of another kind.
struct block_stack {
    cg_block** items = nullptr;
    size_t count = 0;
    size_t capacity = 0;

    ~block_stack() { free(items); }

    bool push(cg_block* block)
    {
        if (count == capacity) {
            size_t grown = capacity == 0 ? 64 : capacity * 2;
            void* bigger = realloc(items, grown * sizeof(cg_block*));
            if (bigger == nullptr)
                return false;
            items = static_cast<cg_block**>(bigger);
            capacity = grown;
        }
        items[count++] = block;
        return true;
    }
};

// Resolves the jumps a generator placed inside the statement list of a
// block, over the live statements only.
void resolve_local_jumps(conversion_state* conversion, cg_block* p, uint32_t slen, bpf_instruction* first)
{
    cg_stmt_list** table = static_cast<cg_stmt_list**>(malloc(slen * sizeof(cg_stmt_list*)));
    if (table == nullptr)
        cg_emit_error(conversion, "not enough core");
    uint32_t n = 0;
    for (cg_stmt_list* node = p->statements; node != nullptr && n < slen; node = node->next) {
        if (is_live(node))
            table[n++] = node;
    }
    for (uint32_t off = 0; off < slen; ++off) {
        const cg_stmt& s = table[off]->s;
        if (!is_conditional_jump(s.opcode) || off == slen - 2)
            continue;
        const char* problem = nullptr;
        if (s.jump_true == nullptr || s.jump_false == nullptr) {
            problem = "no jmp destination";
        } else {
            bool found_true = false;
            bool found_false = false;
            for (uint32_t i = 0; i < slen && problem == nullptr; ++i) {
                for (int side = 0; side < 2; ++side) {
                    cg_stmt_list* target = side == 0 ? s.jump_true : s.jump_false;
                    bool& found = side == 0 ? found_true : found_false;
                    if (table[i] != target)
                        continue;
                    if (found) {
                        problem = "multiple matches";
                        break;
                    }
                    uint32_t distance = i - off - 1;
                    if (distance >= 256) {
                        problem = "out-of-range jump";
                        break;
                    }
                    (side == 0 ? first[off].jt : first[off].jf) = static_cast<uint8_t>(distance);
                    found = true;
                }
            }
            if (problem == nullptr && (!found_true || !found_false))
                problem = "no destination found";
        }
        if (problem != nullptr) {
            free(table);
            cg_emit_error(conversion, "%s for block-local relative jump: off=%d", problem, static_cast<int>(off));
        }
    }
    free(table);
}

// Writes block p, whose successors are already placed.
void cg_emit_block_body(conversion_state* conversion, cg_block* p)
{
    uint32_t slen = cg_live_stmt_count(p->statements);
    conversion->tail -= slen + 1 + p->long_jump_true + p->long_jump_false;
    bpf_instruction* dst = conversion->tail;
    p->offset = static_cast<int>(dst - conversion->program);

    uint32_t written = 0;
    bool local_jumps = false;
    for (cg_stmt_list* node = p->statements; node != nullptr; node = node->next) {
        if (!is_live(node))
            continue;
        dst[written].opcode = static_cast<uint16_t>(node->s.opcode);
        dst[written].k = node->s.k;
        local_jumps |= is_conditional_jump(node->s.opcode);
        ++written;
    }
    if (local_jumps)
        resolve_local_jumps(conversion, p, slen, dst);

    bpf_instruction* branch = dst + slen;
    branch->opcode = static_cast<uint16_t>(p->branch.opcode);
    branch->k = p->branch.k;
    cg_block* if_true = p->true_edge.successor;
    if (if_true == nullptr)
        return;
    cg_block* if_false = p->false_edge.successor;
    uint32_t extra = 0;
    uint32_t t = static_cast<uint32_t>(if_true->offset - (p->offset + static_cast<int>(slen)) - 1);
    if (t < 256) {
        branch->jt = static_cast<uint8_t>(t);
    } else if (p->long_jump_true == 0) {
        p->long_jump_true = 1;
        conversion->needs_retry = true;
    } else {
        branch->jt = static_cast<uint8_t>(extra);
        ++extra;
        branch[extra].opcode = BPF_JMP | BPF_JA;
        branch[extra].k = t - extra;
    }
    uint32_t f = static_cast<uint32_t>(if_false->offset - (p->offset + static_cast<int>(slen)) - 1);
    if (f < 256) {
        branch->jf = static_cast<uint8_t>(f);
    } else if (p->long_jump_false == 0) {
        p->long_jump_false = 1;
        conversion->needs_retry = true;
    } else {
        branch->jf = static_cast<uint8_t>(extra);
        ++extra;
        branch[extra].opcode = BPF_JMP | BPF_JA;
        branch[extra].k = f - extra;
    }
}

// Places the false successor's graph, then the true successor's, then the
// block itself, so that the root ends at index 0 and all jumps go forward.
// A branch that needs a new long-jump slot is noted and the walk goes on:
// the layout of this pass is the one every block was reserved with, so all
// branches found too long in it are the ones a pass per slot would find.
void emit_graph(conversion_state* conversion, cg_program* program, cg_block* root)
{
    struct frame {
        cg_block* block;
        int stage;
    };
    frame* frames = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    auto push = [&](cg_block* block) {
        if (block == nullptr || block->mark == program->current_mark)
            return;
        block->mark = program->current_mark;
        if (count == capacity) {
            size_t grown = capacity == 0 ? 64 : capacity * 2;
            void* bigger = realloc(frames, grown * sizeof(frame));
            if (bigger == nullptr) {
                free(frames);
                cg_emit_error(conversion, "not enough core");
            }
            frames = static_cast<frame*>(bigger);
            capacity = grown;
        }
        frames[count++] = {block, 0};
    };
    push(root);
    while (count > 0) {
        frame& top = frames[count - 1];
        cg_block* block = top.block;
        if (top.stage == 0) {
            top.stage = 1;
            push(block->false_edge.successor);
        } else if (top.stage == 1) {
            top.stage = 2;
            push(block->true_edge.successor);
        } else {
            --count;
            try {
                cg_emit_block_body(conversion, block);
            } catch (const cg_unwind&) {
                free(frames);
                throw;
            }
        }
    }
    free(frames);
}

} // namespace

uint32_t cg_live_stmt_count(const cg_stmt_list* list)
{
    uint32_t n = 0;
    for (; list != nullptr; list = list->next) {
        if (is_live(list))
            ++n;
    }
    return n;
}

uint32_t cg_count_instructions(cg_program* program, cg_block* block)
{
    block_stack pending;
    uint32_t n = 0;
    if (block == nullptr || !pending.push(block))
        return 0;
    block->mark = program->current_mark;
    while (pending.count > 0) {
        cg_block* b = pending.items[--pending.count];
        n += cg_live_stmt_count(b->statements) + 1 + b->long_jump_true + b->long_jump_false;
        for (cg_block* next : {b->true_edge.successor, b->false_edge.successor}) {
            if (next == nullptr || next->mark == program->current_mark)
                continue;
            next->mark = program->current_mark;
            if (!pending.push(next))
                return UINT32_MAX;
        }
    }
    return n;
}

bpf_instruction* cg_emit_program(cg_program* program, cg_block* root, uint32_t* count, char* errbuf)
{
    conversion_state conversion{nullptr, nullptr, errbuf, false};
    try {
        while (true) {
            ++program->current_mark;
            uint32_t n = cg_count_instructions(program, root);
            if (n == UINT32_MAX)
                cg_emit_error(&conversion, "not enough core");
            *count = n;
            conversion.program = static_cast<bpf_instruction*>(calloc(n, sizeof(bpf_instruction)));
            if (conversion.program == nullptr) {
                snprintf(errbuf, PCAP_ERRBUF_SIZE, "malloc");
                return nullptr;
            }
            ++program->current_mark;
            conversion.tail = conversion.program + n;
            conversion.needs_retry = false;
            emit_graph(&conversion, program, root);
            if (!conversion.needs_retry)
                return conversion.program;
            free(conversion.program);
            conversion.program = nullptr;
        }
    } catch (const cg_unwind&) {
        free(conversion.program);
        return nullptr;
    }
}
