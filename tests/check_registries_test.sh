#!/usr/bin/env bash
# Runs the registry check on small trees, each with the program's lists and
# one source, and checks that it passes or fails as the rules say.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=$root/tests/check_registries.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# case NAME SOURCE pass|fail TEXT: the source holds TEXT; a failure must name
# the source and the last line of TEXT.
case_of() {
    local name=$1 source=$2 want=$3 text=$4 tree=$work/$1
    mkdir -p "$tree"/{capture/registries,dissect/core,dissect/lower,driver,tests} "$tree/$(dirname "$source")"
    cp "$root"/capture/registries/*.def "$tree/capture/registries/"
    cp "$root"/dissect/core/*.def "$tree/dissect/core/"
    cp "$root"/dissect/lower/*.def "$tree/dissect/lower/"
    printf '%s\n' "$text" >"$tree/$source"
    local line
    line=$(printf '%s\n' "$text" | wc -l)
    if bash "$check" "$tree" >"$tree.out" 2>&1; then
        got=pass
    elif grep -q "^$source:$line: .* written bare" "$tree.out"; then
        got=fail
    else
        got=error
    fi
    if [ "$got" != "$want" ]; then
        echo "$name: $source should $want, did $got:"
        cat "$tree.out"
        failures=$((failures + 1))
    fi
}

case_of ethertype_compared dissect/lower/gre.cpp fail 'bool v6(uint16_t type) { return type == 0x86dd; }'
case_of ethertype_named dissect/lower/gre.cpp pass 'bool v6(uint16_t type) { return type == ethertype_ipv6; }'
case_of ethertype_anywhere dissect/lower/gre.cpp fail 'constexpr gre_row rows[] = {
    {0x8847, print_pdu<mpls_print>},'
case_of ethertype_case dissect/lower/chdlc.cpp fail 'switch (protocol) {
case 0x0800:'
case_of flag_of_same_value dissect/lower/gre.cpp pass 'constexpr value_name gre_flag_names[] = {
    {0x0800, "source routing present"},'
case_of flag_tested dissect/core/addresses.cpp pass 'bool drop_eligible(uint16_t tci) { return tci & 0x1000; }'
case_of filter_ethertype_argument capture/filter/host.cpp fail 'return gen_link_type_test(state, 0x0800);'
case_of ethertype_in_comment dissect/control/rtl.cpp pass '// The protocols of ethertype 0x8899 ...'
case_of ethertype_in_text dissect/lower/gre.cpp pass 'ctx->print(ctx, "0x86dd");'
case_of ip_protocol_compared dissect/core/icmp.cpp fail 'if (protocol == 17)'
case_of ip_protocol_assigned dissect/routing/vrrp.cpp fail 'constexpr uint32_t vrrp_protocol = 112;'
case_of ip_protocol_row dissect/app/netflow.cpp fail 'constexpr value_name ip_proto_texts[] = {
    {6, "tcp"},'
case_of offset_named_protocol dissect/core/arp.cpp pass 'const uint32_t target_protocol = 8 + 2u * length;'
case_of length_of_protocol dissect/core/arp.cpp pass 'if (protocol_length != 4)'
case_of hex_is_not_ip_protocol dissect/core/icmp.cpp pass 'if (protocol == 0x11)'
case_of sap_compared dissect/core/llc.cpp fail 'if (dsap == 0xaa)'
case_of nlpid_case dissect/lower/frame_relay.cpp fail 'switch (nlpid) {
case 0xcc:'
case_of ppp_list_element dissect/lower/juniper.cpp fail 'constexpr uint16_t guessed_ppp_protocols[] = {
    0x0021,'
case_of ppid_compared dissect/lower/sctp.cpp fail 'if (ppid == 3)'
case_of isis_types_in_a_call capture/filter/protocol.cpp fail 'return isis_pdu_test(state, {15});'
case_of arcnet_id_compared dissect/lower/arcnet.cpp fail 'if (arcnet_type == 0xd4)'
case_of bsd_family_argument capture/filter/llc.cpp fail 'return gen_loopback_family_test(state, 24);'
case_of oui_anywhere dissect/control/lldp.cpp fail 'constexpr oui_printer oui_printers[] = {
    {.oui = 0x0080c2, .subtypes = &lldp_ieee8021_subtypes},'
case_of arp_hardware_compared dissect/lower/atalk.cpp fail 'if (hardware_type == 1)'
case_of tests_are_not_read tests/x_test.cpp pass 'if (type == 0x86dd)'

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
