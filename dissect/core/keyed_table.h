// Hash tables keyed by packet data.
//
// A capture chooses its own addresses, ports, cookies and transaction ids, so
// a table keyed by them must not let it choose collisions, and must not slow
// down as a long capture fills it:
//
//   - keyed_hash covers every byte of a key (and its length) with SipHash-1-3
//     under a 128-bit secret drawn from the kernel once per run, so nobody can
//     tell in advance which keys share a bucket;
//   - a keyed_table doubles its bucket array whenever it holds as many entries
//     as buckets, so chains stay a few nodes long however many keys a run sees.
//
// Looking up or adding a key then costs about the same whatever keys came
// before it, and reading N packets costs time in proportion to N.
//
// The table chains nodes that the caller allocates and owns. A node type is a
// plain struct with two fields that only the table uses:
//
//     struct my_entry {
//         ...key fields, value fields...
//         my_entry* next; // chain link
//         uint64_t hash;  // keyed_hash of the key, set by insert
//     };
//
// Nodes are never moved or freed by the table: pointers to them and to what
// they hold stay valid while the caller keeps the nodes. The key comparison
// is the caller's: it must compare the whole key (lengths and every byte).
//
//     keyed_table<my_entry> my_table; // zero-initialised; a static is ready to use
//
//     uint64_t hash = keyed_hash(key, key_length);
//     my_entry* e = my_table.find(hash, [&](const my_entry& n) { return same_key(n, key); });
//     if (e == nullptr) {
//         e = allocate and fill in the key;
//         my_table.insert(ctx, e, hash, "my_function");
//     }
//
// Single-threaded, like the rest of the dissection core.
#pragma once

#include "dissect/core/context.h"
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

struct dissect_context;

// SipHash with C compression and D finalisation rounds, key (k0, k1), over
// the bytes at data. keyed_hash uses SipHash-1-3; other round counts serve
// the tests against published vectors.
template <int C, int D> uint64_t siphash(uint64_t k0, uint64_t k1, const void* data, size_t length)
{
    uint64_t v0 = k0 ^ 0x736f6d6570736575ull;
    uint64_t v1 = k1 ^ 0x646f72616e646f6dull;
    uint64_t v2 = k0 ^ 0x6c7967656e657261ull;
    uint64_t v3 = k1 ^ 0x7465646279746573ull;
    auto round = [&] {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    };
    auto compress = [&](uint64_t m) {
        v3 ^= m;
        for (int i = 0; i < C; ++i)
            round();
        v0 ^= m;
    };

    const auto* p = static_cast<const uint8_t*>(data);
    size_t left = length;
    for (; left >= 8; p += 8, left -= 8) {
        uint64_t m;
        memcpy(&m, p, 8);
        if constexpr (std::endian::native == std::endian::big)
            m = __builtin_bswap64(m);
        compress(m);
    }
    uint64_t last = uint64_t{length} << 56;
    for (size_t i = 0; i < left; ++i)
        last |= uint64_t{p[i]} << (8 * i);
    compress(last);

    v2 ^= 0xff;
    for (int i = 0; i < D; ++i)
        round();
    return v0 ^ v1 ^ v2 ^ v3;
}

// The secret of this run: 128 bits from getrandom, drawn at the first use.
struct keyed_hash_secret {
    uint64_t k0;
    uint64_t k1;
};
keyed_hash_secret draw_hash_secret();

// Where set before the first use, the secret comes from here instead: a run
// that must repeat itself exactly (the fuzz target) fixes it.
extern keyed_hash_secret (*hash_secret_source)();

inline const keyed_hash_secret& run_hash_secret()
{
    static const keyed_hash_secret secret = draw_hash_secret();
    return secret;
}

inline uint64_t keyed_hash(const void* key, size_t length)
{
    const keyed_hash_secret& s = run_hash_secret();
    return siphash<1, 3>(s.k0, s.k1, key, length);
}

// Ends the run through the context's error callback ("<function>: calloc",
// status 12) when the first bucket array cannot be had.
[[noreturn]] void keyed_table_out_of_memory(dissect_context* ctx, const char* function);

template <typename Node> struct keyed_table {
    Node** buckets;     // null until the first insert
    size_t bucket_mask; // bucket count - 1; the count is a power of two
    size_t entries;

    static constexpr size_t initial_buckets = 16;

    // The node of that hash for which same(node) holds, or null.
    template <typename Same> Node* find(uint64_t hash, Same&& same) const
    {
        if (buckets == nullptr)
            return nullptr;
        for (Node* n = buckets[hash & bucket_mask]; n != nullptr; n = n->next)
            if (n->hash == hash && same(*n))
                return n;
        return nullptr;
    }

    // Links a node whose key is not in the table yet; hash is its keyed_hash.
    // When a larger bucket array cannot be had the table keeps the one it
    // has: lookups stay right, only slower.
    void insert(dissect_context* ctx, Node* node, uint64_t hash, const char* function)
    {
        if (buckets == nullptr) {
            buckets = static_cast<Node**>(calloc(initial_buckets, sizeof(Node*)));
            if (buckets == nullptr)
                keyed_table_out_of_memory(ctx, function);
            bucket_mask = initial_buckets - 1;
        } else if (entries > bucket_mask) {
            grow();
        }
        node->hash = hash;
        Node*& head = buckets[hash & bucket_mask];
        node->next = head;
        head = node;
        ++entries;
    }

    // Unlinks a node the table holds.
    void remove(Node* node)
    {
        Node** link = &buckets[node->hash & bucket_mask];
        while (*link != node)
            link = &(*link)->next;
        *link = node->next;
        --entries;
    }

    // Forgets every node without freeing anything (the caller's nodes may
    // still be in use); the old bucket array is handed back for the caller to
    // keep or free.
    Node** forget()
    {
        Node** old = buckets;
        buckets = nullptr;
        bucket_mask = 0;
        entries = 0;
        return old;
    }

    // Nodes in the longest chain, for tests and benchmarks.
    size_t longest_chain() const
    {
        size_t longest = 0;
        for (size_t b = 0; buckets != nullptr && b <= bucket_mask; ++b) {
            size_t n = 0;
            for (const Node* node = buckets[b]; node != nullptr; node = node->next)
                ++n;
            if (n > longest)
                longest = n;
        }
        return longest;
    }

  private:
    void grow()
    {
        size_t count = (bucket_mask + 1) * 2;
        auto** bigger = static_cast<Node**>(calloc(count, sizeof(Node*)));
        if (bigger == nullptr)
            return;
        for (size_t b = 0; b <= bucket_mask; ++b) {
            for (Node* n = buckets[b]; n != nullptr;) {
                Node* next = n->next;
                Node*& head = bigger[n->hash & (count - 1)];
                n->next = head;
                head = n;
                n = next;
            }
        }
        free(buckets);
        buckets = bigger;
        bucket_mask = count - 1;
    }
};
