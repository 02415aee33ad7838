// trawlkit filter compiler: filter expressions to classic BPF programs, and
// the program dump of the -d option.
#pragma once

#include "capture/pcap.h"

#include <cstdint>

// 0 with the program filled, or -1 with the reason in the handle's error text.
// A null or empty text compiles to a program that accepts every packet.
int pcap_compile(pcap_t* handle, filter_program* program, const char* text, int optimize, uint32_t netmask);
int pcap_compile_unattached(int snapshot_length, int link_type, filter_program* program, const char* text, int optimize,
                            uint32_t netmask);
void pcap_freecode(filter_program* program);
// After pcap_compile failed on the handle: true when the handle's link type is
// why (the expression asks for a header, a field or a test that link type
// lacks, or rejects every packet only because of what it carries), false when
// the expression fails for itself.
bool pcap_compile_failed_on_link_type(const pcap_t* handle);

// Level 1: instruction text; 2: C array initialiser lines; 3 or more: the
// count, then four decimal numbers per instruction.
void bpf_print_program(const filter_program* program, int level);
// One instruction as text, in a buffer that the next call overwrites.
const char* bpf_instruction_text(const bpf_instruction* instruction, int index);
