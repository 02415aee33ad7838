#!/usr/bin/env bash
# Runs the layering check on small trees, each with one include, and checks
# that it passes or fails as the folder order says.
set -uo pipefail
check=$(dirname "$0")/check_layering.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# case NAME SOURCE HEADER pass|fail
case_of() {
    local name=$1 source=$2 header=$3 want=$4 tree=$work/$1
    mkdir -p "$tree"/{capture,dissect/core,driver,tests,fuzz,bench} "$tree/$(dirname "$source")" "$tree/$(dirname "$header")"
    touch "$tree/dissect/core/context.h" "$tree/$header" "$tree/capture/pcap.h"
    printf '#include "%s"\n' "$header" >"$tree/$source"
    if bash "$check" "$tree" >"$tree.out" 2>&1; then
        got=pass
    elif grep -q "^$source:1: includes $header across the layering" "$tree.out"; then
        got=fail
    else
        got=error
    fi
    if [ "$got" != "$want" ]; then
        echo "$name: $source including $header should $want, did $got:"
        cat "$tree.out"
        failures=$((failures + 1))
    fi
}

case_of core_names_protocol dissect/core/udp.cpp dissect/app/ntp.h fail
case_of lower_calls_up dissect/lower/sctp.cpp dissect/app/m3ua.h fail
case_of routing_calls_control dissect/routing/bgp.cpp dissect/control/ldp.h fail
case_of app_calls_rows dissect/app/ntp.cpp dissect/rows/udp_ports.h fail
case_of other_internal dissect/app/ntp.cpp dissect/core/names_internal.h fail
case_of unknown_folder dissect/extra/x.cpp dissect/core/ip.h fail
case_of rows_names_protocols dissect/rows/udp_ports.cpp dissect/app/ntp.h pass
case_of app_calls_down dissect/app/l2tp.cpp dissect/lower/ppp.h pass
case_of own_internal dissect/routing/ospf.cpp dissect/routing/ospf_internal.h pass
case_of link_type_names dissect/core/link_types.cpp capture/pcap.h pass
case_of shared_registry dissect/lower/gre.cpp capture/registries/ethertypes.h pass
case_of shared_list dissect/core/tables.cpp capture/registries/ethertypes.def pass
case_of capture_internal dissect/core/link_types.cpp capture/handle.h fail
case_of filter_names_registry capture/filter/llc.cpp capture/registries/llc_saps.h pass
case_of capture_calls_dissect capture/loop.cpp dissect/core/dispatch.h fail
case_of driver_public driver/main.cpp dissect/core/dispatch.h pass
case_of driver_private driver/main.cpp dissect/core/ip.h fail

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
