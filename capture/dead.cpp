// Dead handles: a link type, snapshot length and time-stamp precision with no
// source behind them, for compiling and printing filters without a capture.
// Every operation that needs a source refuses with its own error text.
#include "capture/handle.h"

#include <cstdlib>
#include <new>

static int refuse_on_dead_handle(pcap_t* handle, const char* text)
{
    snprintf(handle->errbuf, PCAP_ERRBUF_SIZE, "%s", text);
    return -1;
}

static int dead_read(pcap_t* handle, int, packet_callback, void*)
{
    return refuse_on_dead_handle(handle, "Packets aren't available from a pcap_open_dead pcap_t");
}

static int dead_can_set_rfmon(pcap_t* handle)
{
    return refuse_on_dead_handle(handle, "Rfmon mode doesn't apply on a pcap_open_dead pcap_t");
}

static int dead_inject(pcap_t* handle, const void*, int)
{
    return refuse_on_dead_handle(handle, "Packets can't be sent on a pcap_open_dead pcap_t");
}

static int dead_setfilter(pcap_t* handle, filter_program*)
{
    return refuse_on_dead_handle(handle, "A filter cannot be set on a pcap_open_dead pcap_t");
}

static int dead_setdirection(pcap_t* handle, int)
{
    return refuse_on_dead_handle(handle, "The packet direction cannot be set on a pcap_open_dead pcap_t");
}

static int dead_set_datalink(pcap_t* handle, int)
{
    return refuse_on_dead_handle(handle, "The link-layer header type cannot be set on a pcap_open_dead pcap_t");
}

static int dead_getnonblock(pcap_t* handle)
{
    return refuse_on_dead_handle(handle, "A pcap_open_dead pcap_t does not have a non-blocking mode setting");
}

static int dead_setnonblock(pcap_t* handle, int)
{
    return refuse_on_dead_handle(handle, "A pcap_open_dead pcap_t does not have a non-blocking mode setting");
}

static int dead_stats(pcap_t* handle, pcap_statistics*)
{
    return refuse_on_dead_handle(handle, "Statistics aren't available from a pcap_open_dead pcap_t");
}

static void dead_breakloop(pcap_t*) {}

static void dead_cleanup(pcap_t*) {}

pcap_t* pcap_open_dead_with_tstamp_precision(int link_type, int snapshot, unsigned precision)
{
    void* memory = calloc(1, sizeof(pcap_t));
    if (memory == nullptr)
        return nullptr;
    pcap_t* handle = new (memory) pcap_t{};
    handle->snapshot = snapshot;
    handle->link_type = link_type;
    handle->tstamp_precision =
        precision == PCAP_TSTAMP_PRECISION_NANO ? PCAP_TSTAMP_PRECISION_NANO : PCAP_TSTAMP_PRECISION_MICRO;
    handle->descriptor = -1;
    handle->selectable_descriptor = -1;
    handle->wakeup_descriptor = -1;
    handle->activated = 1;
    handle->read_op = dead_read;
    handle->can_set_rfmon_op = dead_can_set_rfmon;
    handle->inject_op = dead_inject;
    handle->setfilter_op = dead_setfilter;
    handle->setdirection_op = dead_setdirection;
    handle->set_datalink_op = dead_set_datalink;
    handle->getnonblock_op = dead_getnonblock;
    handle->setnonblock_op = dead_setnonblock;
    handle->stats_op = dead_stats;
    handle->breakloop_op = dead_breakloop;
    handle->cleanup_op = dead_cleanup;
    return handle;
}

pcap_t* pcap_open_dead(int link_type, int snapshot)
{
    return pcap_open_dead_with_tstamp_precision(link_type, snapshot, PCAP_TSTAMP_PRECISION_MICRO);
}
