#!/usr/bin/env bash
# Fails, naming the file and line, when a source of the program writes a
# number of a listed registry bare (capture/registries/*.def,
# dissect/*/*.def) where the list's enum constant belongs. A number counts
# when it is written as its list writes it (hex or decimal) and stands where
# the registry's numbers stand:
#   compared with (== or !=) or assigned to a name of the registry's kind
#     (`protocol == 6`, `ethertype_vlan = 0x8100`);
#   the label of a case whose switch names one (`switch (nlpid)`);
#   an element, or the first field of a row, of a table whose declaration
#     names one (`ip_proto_names[] = {{6, ...`);
#   an argument of a call whose function names one
#     (`gen_link_type_test(state, 0x0800)`);
# and anywhere, an ethertype of 0x0600 and up with three bits or more set and
# an OUI but 0 written with six digits, which nothing else in the program
# is. An operand of arithmetic
# (`8 + length`) is a length or an offset and does not count; nor does an IP
# protocol of 0 but as a case label, as 0 is mostly "none". The names of each
# kind:
#   ethertypes     ethertype, ether_type, etype, tpid, dl_type,
#                  link_type_test, protocol, proto;
#   IP protocols   protocol and proto, alone or ending a name
#                  (header_protocol, nw_proto), next_header, nh, and a name
#                  with ip_proto in it;
#   LLC SAPs       sap, dsap, ssap;  NLPIDs  nlpid;  PPP protocols  ppp;
#   SNAP PIDs      pid;  SCTP payload protocol identifiers  ppid;
#   IS-IS PDU types  pdu_type, isis_pdu;  ARCnet protocol ids  arcnet;
#   BSD address families  bsd_family, bsd_address_family, loopback_family
#                  (family alone is as often another registry's, the IANA
#                  address families');
#   ipnet address families  ipnet;  OUIs  oui, vendor_id;
#   ARP hardware types  hardware, hardware_type, htype, hatype (alone or
#                  ending a name), arphrd, arptype_row, hardware_type_names.
# Comments and quoted texts are left out; tests, fuzz targets and benchmarks
# write raw bytes on purpose and are not read.
#
# Usage: check_registries.sh [SOURCE_ROOT]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
[ -d capture/registries ] || { echo "check_registries: no source tree at $PWD" >&2; exit 2; }

# Names of a registry's kind whose numbers in one file are another registry's,
# as FILE:NAME separated by blanks, each with its reason.
not_the_registry="
dissect/app/dhcp6.cpp:protocol
dissect/lower/geonet.cpp:next_header
dissect/lower/udp_tunnels.cpp:next_protocol
"
# dhcp6.cpp:protocol              a DHCPv6 authentication protocol
# geonet.cpp:next_header          GeoNetworking's next header (BTP-A, BTP-B)
# udp_tunnels.cpp:next_protocol   VXLAN-GPE's next protocol (4 is NSH)

lists=$(ls capture/registries/*.def dissect/*/*.def 2>/dev/null || true)
sources=$(find capture dissect driver -name '*.cpp' -o -name '*.h' | sort)

awk -v lists="$lists" -v exempt="$not_the_registry" '
function hex_value(text,    i, c, v) {
    v = 0
    for (i = 3; i <= length(text); ++i) {
        c = index("0123456789abcdef", tolower(substr(text, i, 1)))
        if (c == 0)
            break
        v = v * 16 + c - 1
    }
    return v
}
function bits(v,    n) {
    for (n = 0; v > 0; v = int(v / 2))
        n += v % 2
    return n
}
# The kind of name each registry takes, tested on one name.
function names_kind(registry, name) {
    name = tolower(name)
    sub(/.*(\.|->)/, "", name)
    if (registry == "ethertype")
        return name ~ /ether_?type|(^|_)etype|tpid|dl_type|link_type_test|(^|_)proto(col)?(_|$)/
    if (registry == "ip_protocol")
        return name ~ /^((ip_)?[a-z]*_)?(proto|protocol)$/ || name ~ /^(ip_)?(next_header|nh)$/ ||
               name ~ /ip_?(next_)?proto/
    if (registry == "llc_sap")
        return name ~ /(^|_)[ds]?saps?(_|$)/
    if (registry == "nlpid")
        return name ~ /nlpid/
    if (registry == "ppp_protocol")
        return name ~ /(^|_)ppp(_|$)/
    if (registry == "cisco_pid" || registry == "bridged_pid")
        return name ~ /(^|_)pids?(_|$)/
    if (registry == "sctp_ppid")
        return name ~ /ppid/
    if (registry == "isis_pdu_type")
        return name ~ /pdu_type|isis_pdu/
    if (registry == "arcnet_protocol")
        return name ~ /arcnet/
    if (registry == "bsd_address_family")
        return name ~ /bsd_(address_)?famil|bsd_af|loopback_family/
    if (registry == "ipnet_family")
        return name ~ /ipnet/
    if (registry == "oui")
        return name ~ /(^|_)ouis?(_|$)|vendor_id/
    if (registry == "arp_hardware")
        return name ~ /(^|_)(hardware|hardware_type|htype|hatype)$|arphrd|arptype_row|hardware_type_names/
    return 0
}
# True when one of the blank-separated names is of the registry kind.
function any_names_kind(registry, names,    n, parts, i) {
    n = split(names, parts, " ")
    for (i = 1; i <= n; ++i)
        if (names_kind(registry, parts[i]) && !((FILENAME ":" parts[i]) in exempted))
            return 1
    return 0
}
function is_name(t) { return t ~ /^[A-Za-z_]/ }
# The line without comments, quoted texts and character literals.
function strip(line,    out, i, c, n, quote) {
    out = ""
    n = length(line)
    for (i = 1; i <= n; ++i) {
        c = substr(line, i, 1)
        if (in_comment) {
            if (c == "*" && substr(line, i + 1, 1) == "/") {
                in_comment = 0
                ++i
            }
            continue
        }
        if (c == "/" && substr(line, i + 1, 1) == "/")
            break
        if (c == "/" && substr(line, i + 1, 1) == "*") {
            in_comment = 1
            ++i
            continue
        }
        if (c == "\"" || c == "\047") {
            quote = c
            for (++i; i <= n && substr(line, i, 1) != quote; ++i)
                if (substr(line, i, 1) == "\\")
                    ++i
            out = out " 0 "
            continue
        }
        out = out c
    }
    return out
}
function tokenize(line,    n, rest, t) {
    n = 0
    rest = line
    while (length(rest) > 0) {
        if (match(rest, /^[ \t\r]+/)) {
            rest = substr(rest, RLENGTH + 1)
            continue
        }
        if (match(rest, /^[A-Za-z_][A-Za-z0-9_]*((\.|->)[A-Za-z_][A-Za-z0-9_]*)*/) ||
            match(rest, /^(0[xX][0-9a-fA-F]+|[0-9]+)[uUlL]*/) ||
            match(rest, /^(==|!=|<=|>=|&&|\|\||<<|>>|::|->)/))
            t = substr(rest, 1, RLENGTH)
        else
            t = substr(rest, 1, 1)
        tok[++n] = t
        rest = substr(rest, length(t) + 1)
    }
    return n
}
# The name of the call whose argument list holds token i, directly or in a
# braced list, or "".
function enclosing_call(i,    depth, j) {
    depth = 0
    for (j = i - 1; j >= 1; --j) {
        if (tok[j] == ")" || tok[j] == "]" || tok[j] == "}")
            ++depth
        else if (tok[j] == "(" || tok[j] == "[") {
            if (depth == 0)
                return tok[j] == "(" && j > 1 && is_name(tok[j - 1]) ? tok[j - 1] : ""
            --depth
        } else if (tok[j] == "{") {
            if (depth > 0)
                --depth
        } else if (tok[j] == ";")
            return ""
    }
    return ""
}
function report(i, registry, constant) {
    printf "%s:%d: %s written bare: %s (%s)\n", FILENAME, FNR, tok[i], registry_text[registry], constant
    ++violations
}
function check_token(i,    text, radix, v, key, registry, context, call) {
    text = tolower(tok[i])
    sub(/[ul]+$/, "", text)
    if (text ~ /^0x/) {
        radix = "hex"
        v = hex_value(text)
    } else {
        radix = "decimal"
        v = text + 0
    }
    for (registry in registry_text) {
        key = registry SUBSEP radix SUBSEP v
        if (!(key in constant_of))
            continue
        if (registry == "ethertype" && v >= 1536 && bits(v) >= 3) {
            report(i, registry, constant_of[key])
            continue
        }
        if (registry == "ethertype" && v < 1536)
            continue
        if (registry == "oui" && v != 0 && length(text) == 8) {
            report(i, registry, constant_of[key])
            continue
        }
        # An operand of arithmetic is a length or an offset, not a number of the list.
        if (tok[i - 1] in arithmetic || tok[i + 1] in arithmetic)
            continue
        context = ""
        if (tok[i - 1] == "case")
            context = depth_switch[switches]
        else if (registry == "ip_protocol" && v == 0)
            continue # elsewhere 0 is mostly "none"
        else if (tok[i - 1] == "==" || tok[i - 1] == "!=" || tok[i - 1] == "=")
            context = tok[i - 2]
        else if (tok[i + 1] == "==" || tok[i + 1] == "!=")
            context = tok[i + 2]
        else if (tables > 0 && depth == table_depth[tables] && (tok[i - 1] == "{" || tok[i - 1] == ","))
            context = table_of[tables] # an element of a list
        else if (tables > 0 && depth == table_depth[tables] + 1 && tok[i - 1] == "{" && tok[i + 1] == ",")
            context = table_of[tables] # the first field of a row
        else if (tok[i - 1] == "(" || tok[i - 1] == "," || tok[i - 1] == "{")
            context = enclosing_call(i)
        if (context != "" && any_names_kind(registry, context))
            report(i, registry, constant_of[key])
    }
}
BEGIN {
    registry_text["ethertype"] = "an ethertype"
    registry_text["ip_protocol"] = "an IP protocol"
    registry_text["llc_sap"] = "an LLC SAP"
    registry_text["nlpid"] = "an NLPID"
    registry_text["ppp_protocol"] = "a PPP protocol"
    registry_text["cisco_pid"] = "a Cisco SNAP PID"
    registry_text["bridged_pid"] = "a bridged SNAP PID"
    registry_text["sctp_ppid"] = "an SCTP payload protocol identifier"
    registry_text["isis_pdu_type"] = "an IS-IS PDU type"
    registry_text["arcnet_protocol"] = "an ARCnet protocol id"
    registry_text["bsd_address_family"] = "a BSD address family"
    registry_text["ipnet_family"] = "an ipnet address family"
    registry_text["oui"] = "an OUI"
    registry_text["arp_hardware"] = "an ARP hardware type"
    n = split("+ - * / % << >> & | ^ ~", parts, " ")
    for (i = 1; i <= n; ++i)
        arithmetic[parts[i]] = 1
    n = split(exempt, parts, " ")
    for (i = 1; i <= n; ++i)
        exempted[parts[i]] = 1
    # Every numbered line of every list: MACRO(identifier, number, ...).
    n = split(lists, files, "\n")
    for (f = 1; f <= n; ++f) {
        while ((getline line < files[f]) > 0) {
            if (!match(line, /^[A-Z_]+\([a-z0-9_]+, *(0x[0-9a-fA-F]+|[0-9]+)/))
                continue
            macro = line
            sub(/\(.*/, "", macro)
            sub(/_UNNAMED$/, "", macro)
            registry = tolower(macro)
            if (!(registry in registry_text))
                continue
            identifier = line
            sub(/^[A-Z_]+\(/, "", identifier)
            sub(/,.*/, "", identifier)
            number = line
            sub(/^[^,]*, */, "", number)
            sub(/[,)].*/, "", number)
            if (number ~ /^0x/)
                key = registry SUBSEP "hex" SUBSEP hex_value(number)
            else
                key = registry SUBSEP "decimal" SUBSEP (number + 0)
            if (!(key in constant_of))
                constant_of[key] = registry "_" identifier
        }
        close(files[f])
    }
}
FNR == 1 {
    last_token = ""
    in_comment = 0
    depth = 0
    switches = 0
    tables = 0
}
{
    line = strip($0)
    n = tokenize(line)
    for (i = n + 1; i <= n + 2; ++i)
        tok[i] = ""
    # A statement or a list may go on from the line before.
    tok[0] = last_token
    tok[-1] = ""
    for (i = 1; i <= n; ++i) {
        if (tok[i] ~ /^[0-9]/)
            check_token(i)
        if (tok[i] == "switch" && tok[i + 1] == "(") {
            # The names of the switch expression, for its case labels.
            names = ""
            level = 0
            for (j = i + 1; j <= n; ++j) {
                if (tok[j] == "(")
                    ++level
                else if (tok[j] == ")" && --level == 0)
                    break
                else if (is_name(tok[j]))
                    names = names " " tok[j]
            }
            depth_switch[++switches] = names
            switch_depth[switches] = depth + 1
        }
        if (tok[i] == "[" && i > 1 && is_name(tok[i - 1]) && line ~ /\][ \t]*=?[ \t]*\{/) {
            # A table: its type and name, for its rows.
            names = ""
            for (j = 1; j < i; ++j)
                if (is_name(tok[j]))
                    names = names " " tok[j]
            table_of[++tables] = names
            table_depth[tables] = depth + 1
        }
        if (tok[i] == "{")
            ++depth
        else if (tok[i] == "}") {
            --depth
            while (switches > 0 && depth < switch_depth[switches])
                --switches
            while (tables > 0 && depth < table_depth[tables])
                --tables
        }
    }
    if (n > 0)
        last_token = tok[n]
    for (i = 1; i <= n; ++i)
        delete tok[i]
}
END {
    if (violations) {
        printf "%d registry number(s) written bare; name them by their list'"'"'s constant (see ARCHITECTURE.md)\n", violations
        exit 1
    }
}' $sources
