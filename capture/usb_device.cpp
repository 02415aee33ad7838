// The system's USB device layer: open, ioctl and mmap of the real device
// nodes, kept apart so that tests can put a fake layer in its place.
#include "capture/usb.h"

#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

int system_open(const char* path, int flags)
{
    return open(path, flags | O_CLOEXEC);
}

int system_ioctl(int descriptor, unsigned long request, void* argument)
{
    return ioctl(descriptor, request, argument);
}

void* system_map(int descriptor, size_t length)
{
    return mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptor, 0);
}

int system_unmap(void* address, size_t length)
{
    return munmap(address, length);
}

} // namespace

const usb_device_layer usb_system_device_layer = {
    .dev_directory = "/dev",
    .bus_directory = "/dev/bus/usb",
    .open = system_open,
    .ioctl = system_ioctl,
    .map = system_map,
    .unmap = system_unmap,
};

const usb_device_layer* usb_devices = &usb_system_device_layer;

int usb_value_request(int descriptor, unsigned long request, unsigned long value)
{
    return usb_devices->ioctl(descriptor, request, reinterpret_cast<void*>(static_cast<uintptr_t>(value)));
}
