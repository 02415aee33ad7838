// Bounded caches of address texts and names.
//
// A capture may carry any number of distinct addresses, and these caches only
// save work, so each holds at most name_cache_limit nodes: they come in blocks
// as the cache fills, and once it is full a new key takes over a node in the
// order the nodes were handed out, oldest first. Memory then stops growing
// however long the run.
//
// A text handed out may be held by its caller while others are looked up for
// the same packet (source and destination are both looked up before either
// is printed), so a node used in the current packet is passed over and stays
// as it is. dissect_packet counts packets in name_cache_packet, and each use
// of a node stamps it with that count. A packet of at most
// maximum_snapshot_length bytes cannot use anywhere near name_cache_limit
// nodes, so an older node is always found.
//
// The node type holds the key, `stamp`, and `next` and `hash` for the keyed
// table; Release empties a node that is taken over (it frees what the node
// owns and forgets references to it).
#pragma once

#include <cstdint>
#include <cstdlib>

#include "dissect/core/context.h"
#include "dissect/core/keyed_table.h"

constexpr uint32_t name_cache_limit = uint32_t{1} << 20;

extern uint32_t name_cache_packet;

template <typename Node, void (*Release)(Node&)> struct name_cache {
    static constexpr uint32_t block_nodes = 4096;

    keyed_table<Node> table;
    Node* blocks[name_cache_limit / block_nodes];
    uint32_t used; // nodes handed out
    uint32_t hand; // the next node to take over once all are handed out

    // The node of that hash for which same(node) holds, or null.
    template <typename Same> Node* find(uint64_t hash, Same&& same)
    {
        Node* n = table.find(hash, same);
        if (n != nullptr)
            n->stamp = name_cache_packet;
        return n;
    }

    // A node for a key the cache lacks, linked under its hash: a new one, or
    // an old one emptied by Release. The caller fills in the key and name.
    Node* add(dissect_context* ctx, uint64_t hash, const char* function)
    {
        Node* n = used < name_cache_limit ? new_node(ctx, function) : old_node();
        n->stamp = name_cache_packet;
        table.insert(ctx, n, hash, function);
        return n;
    }

    // Frees every node and what they own (a new run in the same process,
    // and tests).
    void clear()
    {
        for (uint32_t i = 0; i < used; ++i)
            Release(node(i));
        for (uint32_t b = 0; b * block_nodes < used; ++b)
            free(blocks[b]);
        free(table.forget());
        used = 0;
        hand = 0;
    }

    size_t longest_chain() const { return table.longest_chain(); }

  private:
    Node& node(uint32_t i) { return blocks[i / block_nodes][i % block_nodes]; }

    Node* new_node(dissect_context* ctx, const char* function)
    {
        if (used % block_nodes == 0) {
            blocks[used / block_nodes] = static_cast<Node*>(calloc(block_nodes, sizeof(Node)));
            if (blocks[used / block_nodes] == nullptr)
                keyed_table_out_of_memory(ctx, function);
        }
        return &node(used++);
    }

    Node* old_node()
    {
        // Outside dissect_packet no packets are counted: after a whole round
        // of nodes stamped alike the next one is taken.
        for (uint32_t passed = 0;; ++passed) {
            Node& n = node(hand);
            hand = (hand + 1) % name_cache_limit;
            if (n.stamp != name_cache_packet || passed == name_cache_limit) {
                table.remove(&n);
                Release(n);
                return &n;
            }
        }
    }
};
