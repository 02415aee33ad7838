// The netfilter log and queue source (NFLOG and NFQUEUE over netlink).
// Internal to the capture library and its tests.
//
// The device list reaches netfilter_list_devices and the handle factory
// reaches netfilter_create through capture_source_table (both declared in
// handle.h).
#pragma once

#include "capture/handle.h"

struct netfilter_capture_state {
    uint32_t packets_delivered;
    uint32_t packets_lost; // receives refused because the socket buffer overflowed
};

enum netfilter_kind : int {
    NETFILTER_LOG,
    NETFILTER_QUEUE,
};

constexpr int NETFILTER_MAX_GROUPS = 32;

// Replies and received packets need room for what the kernel batches into
// one datagram, whatever the snapshot length.
constexpr uint32_t NETFILTER_RECEIVE_MINIMUM = 65536;

// One attribute of a message; the value is copied as it is.
struct netfilter_attribute {
    uint16_t type;
    uint16_t length;
    const void* value;
};

// "nflog[:groups]" or "nfqueue[:groups]": the kind and the groups named (none
// for a bare name); -1 with the reason in errbuf.
int netfilter_parse_device(const char* device, netfilter_kind* kind, uint16_t* groups, int* group_count, char* errbuf);

int netfilter_activate(pcap_t* handle);
// The part of activation that makes an opened socket readable: snapshot
// length, buffer, link types and operations.
int netfilter_prepare_reading(pcap_t* handle, netfilter_kind kind);
int netfilter_read(pcap_t* handle, int count, packet_callback callback, void* user);
int netfilter_stats(pcap_t* handle, pcap_statistics* statistics);

// 0, or -1 with errno set.
int netfilter_send_message(pcap_t* handle, uint16_t type, bool acknowledge, uint8_t family, uint16_t resource,
                           const netfilter_attribute* attribute);
int nflog_config_message(pcap_t* handle, uint8_t family, uint16_t group, const netfilter_attribute* attribute);
int nfqueue_config_message(pcap_t* handle, uint8_t family, uint16_t group, const netfilter_attribute* attribute);
int nflog_config_command(pcap_t* handle, uint16_t group, uint8_t command, uint8_t family);
int nflog_config_copy_mode(pcap_t* handle, uint16_t group, uint8_t mode, uint32_t range);
int nfqueue_config_command(pcap_t* handle, uint16_t group, uint8_t command, uint16_t family);
int nfqueue_config_copy_mode(pcap_t* handle, uint16_t group, uint8_t mode, uint32_t range);
int nfqueue_verdict(pcap_t* handle, uint16_t group, uint32_t packet_id, uint32_t verdict);
