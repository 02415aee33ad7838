// The USB monitor source (usbmon character devices). Internal to the capture
// library and its tests.
//
// The device list reaches usb_list_devices and the handle factory reaches
// usb_create through capture_source_table (both declared in handle.h).
#pragma once

#include "capture/handle.h"

#include <sys/ioctl.h>

struct usb_capture_state {
    uint8_t* ring; // the mapped usbmon ring; none when not mapped
    int64_t ring_length;
    int32_t bus;
    uint32_t packets_delivered;
};

// usbmon event header: the 48-byte form read one event at a time, the 64-byte
// form found in the mapped ring.
constexpr int USB_HEADER_SIZE = 48;
constexpr int USB_MMAPPED_HEADER_SIZE = 64;
constexpr int USB_RING_SIZE_MIN = 8192;
constexpr int USB_RING_SIZE_MAX = 1228800;
constexpr uint8_t USB_EVENT_FILLER = 0x40;

// Arguments of the usbmon requests.
struct usbmon_get_event {
    void* header;
    void* data;
    size_t data_size;
};
struct usbmon_fetch {
    uint32_t* offsets;
    uint32_t count;   // wanted in, fetched out
    uint32_t release; // earlier events released before fetching
};
struct usbmon_statistics {
    uint32_t queued;
    uint32_t dropped;
};

constexpr unsigned long USBMON_GET_STATISTICS = _IOR(0x92, 3, usbmon_statistics);
constexpr unsigned long USBMON_SET_RING_SIZE = _IO(0x92, 4);
constexpr unsigned long USBMON_GET_EVENT = _IOW(0x92, 6, usbmon_get_event);
constexpr unsigned long USBMON_FETCH = _IOWR(0x92, 7, usbmon_fetch);
constexpr unsigned long USBMON_RELEASE = _IO(0x92, 8);

// How the source reaches the usbmon nodes and the USB device nodes. A machine
// without USB cannot show the capture paths, so tests put a fake device in
// the place of the system's through usb_devices.
struct usb_device_layer {
    const char* dev_directory; // holds usbmonN
    const char* bus_directory; // holds one folder of device nodes per bus
    int (*open)(const char* path, int flags);
    int (*ioctl)(int descriptor, unsigned long request, void* argument);
    // MAP_FAILED on failure.
    void* (*map)(int descriptor, size_t length);
    int (*unmap)(void* address, size_t length);
};

extern const usb_device_layer usb_system_device_layer;
extern const usb_device_layer* usb_devices;

// Requests whose argument is a plain value.
int usb_value_request(int descriptor, unsigned long request, unsigned long value);

int usb_add_device(pcap_interface** list, int bus, char* errbuf);
int usb_activate(pcap_t* handle);
int usb_set_ring_size(pcap_t* handle, int header_size);
bool usb_map_ring(pcap_t* handle);
void usb_probe_devices(int bus);
int usb_read_single(pcap_t* handle, int count, packet_callback callback, void* user);
int usb_read_mmapped(pcap_t* handle, int count, packet_callback callback, void* user);
int usb_stats(pcap_t* handle, pcap_statistics* statistics);
void usb_cleanup(pcap_t* handle);
