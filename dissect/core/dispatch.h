// The library's life cycle, its output, and the dispatch of a packet to the
// printer of its link type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "capture/pcap.h"
#include "dissect/core/context.h"

struct link_printer_entry {
    link_printer printer;
    int32_t link_type;
};

constexpr uint32_t maximum_snapshot_length = 262144;

int dissect_init(char* error_buffer, size_t size);
void dissect_cleanup();
bool mib_support_available();
int mib_module_load(const char* module, char* buffer, size_t size);
const char* mib_library_version();
int platform_startup_check(char* error_buffer, size_t size);
int strcmp_nocase(const char* a, const char* b);
int strncmp_nocase(const char* a, const char* b, size_t n);

void set_output_callbacks(dissect_context* ctx);
int output_printf(dissect_context* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Hands what the output buffer holds to its sink, and with the standard
// output sink also what stdio holds for standard output; a write that fails
// now or failed before ends the run with status 14.
void flush_output(dissect_context* ctx);
// The same on the way out of a run that ends with another status: a failure
// is not reported.
void flush_output_before_exit(dissect_context* ctx);
// Text leaves for `sink` from now on (set_output_callbacks chooses standard
// output, written with write(2) after whatever stdio holds for it).
void set_output_sink(dissect_context* ctx, output_sink sink, void* argument);
// Standard output as the sink, where a write that waits for its reader goes on
// after a signal until *give_up is set; then it is given up, and fails.
void set_standard_output_sink(dissect_context* ctx, const volatile sig_atomic_t* give_up);

// The attribute form makes noreturn part of the type, as the context's error
// slot requires.
void error_and_exit(dissect_context* ctx, int status, const char* format, ...)
    __attribute__((format(printf, 3, 4), noreturn));
void report_warning(dissect_context* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
void default_payload_print(dissect_context* ctx, const uint8_t* bytes, uint32_t length);

// The link types decoded, looked up in order.
extern const std::span<const link_printer_entry> link_printer_table; // the table: dissect/rows/link_types.cpp
link_printer lookup_link_printer(int link_type);
bool has_link_printer(int link_type);
link_printer get_link_printer(int link_type);
uint32_t unsupported_link_print(dissect_context* ctx, pdu_span frame);

void dissect_packet(dissect_context* ctx, const pcap_packet_header* header, const uint8_t* bytes,
                    uint32_t packet_number);
void setup_name_resolution(dissect_context* ctx, uint32_t local_network, uint32_t local_netmask);
void init_name_tables(dissect_context* ctx, uint32_t local_network, uint32_t local_netmask);
