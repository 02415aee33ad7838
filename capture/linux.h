// The Linux packet-socket source: its private state and the pieces that its
// socket set-up, receive ring, kernel filter and interface queries share.
// Internal to the capture library (and its tests).
#pragma once

#include "capture/handle.h"

#include <sys/time.h>

struct sockaddr_ll;

struct linux_capture_state {
    uint64_t interface_drop_baseline; // last rx_missed_errors + rx_fifo_errors read
    uint32_t packets_received;
    uint32_t packets_dropped;
    uint32_t interface_drops;
    char* device;
    int32_t filter_in_userspace; // run the handle's program on every frame
    int32_t frames_to_filter;    // ring slots still filtered in user space
    int32_t timeout;             // ones' complement while non-blocking
    int32_t cooked;              // datagram socket: we build the link header
    int32_t interface_index;     // -1 for "any"
    int32_t loopback_index;      // -1 when "lo" was not found
    int32_t device_down;
    uint8_t* ring_mapping;
    uint64_t ring_mapping_length;
    int32_t vlan_offset;  // where a stripped VLAN tag goes back; -1 never
    int32_t ring_version; // the PACKET_VERSION value
    uint32_t ring_header_length;
    uint8_t* oneshot_buffer;
    int32_t poll_timeout;
    uint8_t* current_packet; // inside the TPACKET_V3 block being read
    int32_t packets_left;
    int32_t wakeup_fd; // eventfd written by the break-loop operation
};

inline linux_capture_state* linux_state(pcap_t* handle)
{
    return handle_private<linux_capture_state>(handle);
}

// What the machine offers may differ from what a test needs to see (hardware
// time stamps, DSA switches, wireless cards), so the interface ioctls and the
// sysfs tree are reached through these two; they default to the real ones.
using interface_ioctl_function = int (*)(int descriptor, unsigned long request, void* argument);
extern interface_ioctl_function linux_interface_ioctl;
extern const char* linux_sysfs_root; // "/sys/class/net"

// --- Socket set-up (linux.cpp) ----------------------------------------------

int linux_activate(pcap_t* handle);
void linux_cleanup(pcap_t* handle);
int map_arptype_to_link_type(pcap_t* handle, int hardware_type, const char* device, int cooked_allowed);
int query_dsa_tag(const char* device, pcap_t* handle);
int get_device_index(int descriptor, const char* device, char* errbuf);
int get_device_hardware_type(int descriptor, const char* device, char* errbuf);
int bind_packet_socket(int descriptor, int interface_index, char* errbuf, uint16_t protocol);
uint16_t linux_capture_protocol(pcap_t* handle);
int linux_vlan_offset(int link_type);

// --- Receive ring (linux_ring.cpp) ------------------------------------------

constexpr int RING_VERSION_V2 = 1; // TPACKET_V2
constexpr int RING_VERSION_V3 = 2; // TPACKET_V3

int linux_setup_ring(pcap_t* handle);
void destroy_rx_ring(pcap_t* handle);
void linux_set_poll_timeout(linux_capture_state* state);
bool kernel_v3_timeout_unreliable();
bool release_v3_timeout_unreliable(const char* release);
uint32_t ring_frame_status(pcap_t* handle, int slot);
int read_ring_v2(pcap_t* handle, int count, packet_callback callback, void* user);
int read_ring_v3(pcap_t* handle, int count, packet_callback callback, void* user);
bool linux_frame_direction_ok(pcap_t* handle, const sockaddr_ll* link);
// CAN frames of a raw socket: flag bits cleared, identifier made big-endian.
void repair_can_header(uint8_t* start, uint32_t captured, uint16_t protocol);
void linux_oneshot(void* user, const pcap_packet_header* header, const uint8_t* bytes);
// The longest wait a caller may use while the interface is down.
extern const timeval device_down_select_timeout;

// The frame count to ask for after the kernel refused one for lack of
// memory; the count itself when the request was a single block (final).
uint32_t shrink_ring_frame_count(uint32_t frame_count, uint32_t frames_per_block);

// --- Kernel filter (linux_filter.cpp) ---------------------------------------

struct kernel_program {
    uint16_t count;
    bpf_instruction* instructions;
};

int linux_setfilter(pcap_t* handle, filter_program* program);
int prepare_kernel_filter(pcap_t* handle, kernel_program* out);
int fix_cooked_offset(pcap_t* handle, bpf_instruction* instruction);
int set_kernel_filter(pcap_t* handle, const kernel_program* program);
int reset_kernel_filter(pcap_t* handle);

// --- Interface queries (interfaces.cpp) -------------------------------------

int open_query_socket();
int linux_list_devices(pcap_interface** list, char* errbuf);
bool linux_device_usable(const char* device);
int linux_device_flags(const char* device, uint32_t* flags, char* errbuf);
bool device_is_wireless(const char* device);
int get_tstamp_types(const char* device, pcap_t* handle, char* errbuf);
int default_tstamp_types(pcap_t* handle, char* errbuf);
int64_t ethtool_get_value(pcap_t* handle, uint32_t command, const char* command_name, int permission_error_allowed);
int interface_offload_enabled(pcap_t* handle);
int get_device_mtu(int descriptor, const char* device, char* errbuf);
uint64_t linux_sysfs_counter(const char* device, const char* counter);
uint64_t linux_interface_drops(const char* device);
// The file under the sysfs root for a device, or false when it does not fit.
bool sysfs_device_path(char* path, size_t size, const char* device, const char* file);
