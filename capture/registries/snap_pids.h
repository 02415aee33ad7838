// SNAP PIDs behind Cisco's and the 802.1 OUI, from the list that also gives
// their names.
#pragma once

#include <cstdint>

enum cisco_pid_number : uint16_t {
#define CISCO_PID(identifier, number, name) cisco_pid_##identifier = (number),
#define BRIDGED_PID(identifier, number, name)
#include "capture/registries/snap_pids.def"
};
enum bridged_pid_number : uint16_t {
#define CISCO_PID(identifier, number, name)
#define BRIDGED_PID(identifier, number, name) bridged_pid_##identifier = (number),
#include "capture/registries/snap_pids.def"
};
