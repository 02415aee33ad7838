// IEEE 802.11 management frame bodies: the fixed fields of each subtype and
// the few information elements worth a word (SSID, rates, channel).
#include "dissect/core/addresses.h"
#include "dissect/core/span.h"
#include "dissect/core/value_names.h"
#include "dissect/lower/ieee802_11_internal.h"

#include <cstring>
#include <iterator>

namespace
{

constexpr uint16_t capability_ess = 0x0001;
constexpr uint16_t capability_privacy = 0x0010;

constexpr value_name ieee802_11_mgmt_subtype_names[] = {
    {0, "Assoc Request"},
    {1, "Assoc Response"},
    {2, "ReAssoc Request"},
    {3, "ReAssoc Response"},
    {4, "Probe Request"},
    {5, "Probe Response"},
    {8, "Beacon"},
    {9, "ATIM"},
    {10, "Disassociation"},
    {11, "Authentication"},
    {12, "DeAuthentication"},
    {13, "Action"},
    {0, nullptr},
};

constexpr const char* ieee802_11_auth_alg_names[] = {"Open System", "Shared Key", "EAP"};

constexpr const char* ieee802_11_status_names[] = {
    /* 0 */ "Successful",
    /* 1 */ "Unspecified failure",
    /* 2 */ "TDLS wakeup schedule rejected but alternative schedule provided",
    /* 3 */ "TDLS wakeup schedule rejected",
    /* 4 */ "Reserved",
    /* 5 */ "Security disabled",
    /* 6 */ "Unacceptable lifetime",
    /* 7 */ "Not in same BSS",
    /* 8 */ "Reserved",
    /* 9 */ "Reserved",
    /* 10 */ "Cannot Support all requested capabilities in the Capability Information field",
    /* 11 */ "Reassociation denied due to inability to confirm that association exists",
    /* 12 */ "Association denied due to reason outside the scope of this standard",
    /* 13 */ "Responding STA does not support the specified authentication algorithm",
    /* 14 */
    "Received an Authentication frame with authentication transaction sequence number out of expected "
    "sequence",
    /* 15 */ "Authentication rejected because of challenge failure",
    /* 16 */ "Authentication rejected due to timeout waiting for next frame in sequence",
    /* 17 */ "Association denied because AP is unable to handle additional associated STAs",
    /* 18 */
    "Association denied due to requesting STA not supporting all of the data rates in the "
    "BSSBasicRateSet parameter, the Basic HT-MCS Set field of the HT Operation parameter, or the Basic "
    "VHT-MCS and NSS Set field in the VHT Operation parameter",
    /* 19 */ "Association denied due to requesting STA not supporting the short preamble option",
    /* 20 */ "Reserved",
    /* 21 */ "Reserved",
    /* 22 */ "Association request rejected because Spectrum Management capability is required",
    /* 23 */ "Association request rejected because the information in the Power Capability element is unacceptable",
    /* 24 */ "Association request rejected because the information in the Supported Channels element is unacceptable",
    /* 25 */ "Association denied due to requesting STA not supporting the Short Slot Time option",
    /* 26 */ "Reserved",
    /* 27 */ "Association denied because the requested STA does not support HT features",
    /* 28 */ "R0KH unreachable",
    /* 29 */
    "Association denied because the requesting STA does not support the phased coexistence operation "
    "(PCO) transition time required by the AP",
    /* 30 */ "Association request rejected temporarily; try again later",
    /* 31 */ "Robust management frame policy violation",
    /* 32 */ "Unspecified, QoS-related failure",
    /* 33 */ "Association denied because QoS AP or PCP has insufficient bandwidth to handle another QoS STA",
    /* 34 */ "Association denied due to excessive frame loss rates and/or poor conditions on current operating channel",
    /* 35 */ "Association (with QoS BSS) denied because the requesting STA does not support the QoS facility",
    /* 36 */ "Reserved",
    /* 37 */ "The request has been declined",
    /* 38 */ "The request has not been successful as one or more parameters have invalid values",
    /* 39 */
    "The allocation or TS has not been created because the request cannot be honored; however, a "
    "suggested TSPEC/DMG TSPEC is provided so that the initiating STA can attempt to set another "
    "allocation or TS with the suggested changes to the TSPEC/DMG TSPEC",
    /* 40 */
    "Invalid element, i.e., an element defined in this standard for which the content does not meet the "
    "specifications in Clause 9",
    /* 41 */ "Invalid group cipher",
    /* 42 */ "Invalid pairwise cipher",
    /* 43 */ "Invalid AKMP",
    /* 44 */ "Unsupported RSNE version",
    /* 45 */ "Invalid RSNE capabilities",
    /* 46 */ "Cipher suite rejected because of security policy",
    /* 47 */
    "The TS or allocation has not been created; however, the HC or PCP might be capable of creating a TS "
    "or allocation, in response to a request, after the time indicated in the TS Delay element",
    /* 48 */ "Direct Link is not allowed in the BSS by policy",
    /* 49 */ "The Destination STA is not present within this BSS",
    /* 50 */ "The Destination STA is not a QoS STA",
    /* 51 */ "Association denied because the listen interval is too large",
    /* 52 */ "Invalid FT Action frame count",
    /* 53 */ "Invalid pairwise master key identifier (PMKID)",
    /* 54 */ "Invalid MDE",
    /* 55 */ "Invalid FTE",
    /* 56 */ "Requested TCLAS processing is not supported by the AP or PCP",
    /* 57 */ "The AP or PCP has insufficient TCLAS processing resources to satisfy the request",
    /* 58 */
    "The TS has not been created because the request cannot be honored; however, the HC or PCP suggests "
    "that the STA transition to a different BSS to set up the TS",
    /* 59 */ "GAS Advertisement Protocol not supported",
    /* 60 */ "No outstanding GAS request",
    /* 61 */ "GAS Response not received from the Advertisement Server",
    /* 62 */ "STA timed out waiting for GAS Query Response",
    /* 63 */ "LARGE GAS Response is larger than query response length limit",
    /* 64 */ "Request refused because home network does not support request",
    /* 65 */ "Advertisement Server in the network is not currently reachable",
    /* 66 */ "Reserved",
    /* 67 */ "Request refused due to permissions received via SSPN interface",
    /* 68 */ "Request refused because the AP or PCP does not support unauthenticated access",
    /* 69 */ "Reserved",
    /* 70 */ "Reserved",
    /* 71 */ "Reserved",
    /* 72 */ "Invalid contents of RSNE",
    /* 73 */ "U-APSD coexistence is not supported",
    /* 74 */ "Requested U-APSD coexistence mode is not supported",
    /* 75 */ "Requested Interval/Duration value cannot be supported with U-APSD coexistence",
    /* 76 */ "Authentication is rejected because an Anti-Clogging Token is required",
    /* 77 */ "Authentication is rejected because the offered finite cyclic group is not supported",
    /* 78 */ "The TBTT adjustment request has not been successful because the STA could not find an alternative TBTT",
    /* 79 */ "Transmission failure",
    /* 80 */ "Requested TCLAS Not Supported",
    /* 81 */ "TCLAS Resources Exhausted",
    /* 82 */ "Rejected with Suggested BSS transition",
    /* 83 */ "Reject with recommended schedule",
    /* 84 */ "Reject because no wakeup schedule specified",
    /* 85 */ "Success, the destination STA is in power save mode",
    /* 86 */ "FST pending, in process of admitting FST session",
    /* 87 */ "Performing FST now",
    /* 88 */ "FST pending, gap(s) in block ack window",
    /* 89 */ "Reject because of U-PID setting",
    /* 90 */ "Reserved",
    /* 91 */ "Reserved",
    /* 92 */ "(Re)Association refused for some external reason",
    /* 93 */ "(Re)Association refused because of memory limits at the AP",
    /* 94 */ "(Re)Association refused because emergency services are not supported at the AP",
    /* 95 */ "GAS query response not yet received",
    /* 96 */
    "Reject since the request is for transition to a frequency band subject to DSE procedures and FST "
    "Initiator is a dependent STA",
    /* 97 */ "Requested TCLAS processing has been terminated by the AP",
    /* 98 */ "The TS schedule conflicts with an existing schedule; an alternative schedule is provided",
    /* 99 */
    "The association has been denied; however, one or more Multi-band elements are included that can be "
    "used by the receiving STA to join the BSS",
    /* 100 */ "The request failed due to a reservation conflict",
    /* 101 */ "The request failed due to exceeded MAF limit",
    /* 102 */ "The request failed due to exceeded MCCA track limit",
    /* 103 */ "Association denied because the information in theSpectrum Management field is unacceptable",
    /* 104 */ "Association denied because the requesting STA does not support VHT features",
    /* 105 */ "Enablement denied",
    /* 106 */ "Enablement denied due to restriction from an authorized GDB",
    /* 107 */ "Authorization deenabled",
};

constexpr const char* ieee802_11_reason_names[] = {
    /* 0 */ "Reserved",
    /* 1 */ "Unspecified reason",
    /* 2 */ "Previous authentication no longer valid",
    /* 3 */ "Deauthenticated because sending STA is leaving (or has left) IBSS or ESS",
    /* 4 */ "Disassociated due to inactivity",
    /* 5 */ "Disassociated because AP is unable to handle all currently  associated STAs",
    /* 6 */ "Class 2 frame received from nonauthenticated STA",
    /* 7 */ "Class 3 frame received from nonassociated STA",
    /* 8 */ "Disassociated because sending STA is leaving (or has left) BSS",
    /* 9 */ "STA requesting (re)association is not authenticated with responding STA",
    /* 10 */ "Disassociated because the information in the Power Capability element is unacceptable",
    /* 11 */ "Disassociated because the information in the Supported Channels element is unacceptable",
    /* 12 */ "Disassociated due to BSS transition management",
    /* 13 */
    "Invalid element, i.e., an element defined in this standard for which the content does not meet the "
    "specifications in Clause 9",
    /* 14 */ "Message integrity code (MIC) failure",
    /* 15 */ "4-Way Handshake timeout",
    /* 16 */ "Group key handshake timeout",
    /* 17 */ "Information element in 4-Way Handshake different from (Re)AssociationRequest/Probe Response/Beacon frame",
    /* 18 */ "Invalid group cipher",
    /* 19 */ "Invalid pairwise cipher",
    /* 20 */ "Invalid AKMP",
    /* 21 */ "Unsupported RSNE version",
    /* 22 */ "Invalid RSNE capabilities",
    /* 23 */ "IEEE 802.1X authentication failed",
    /* 24 */ "Cipher suite rejected because of the security policy",
    /* 25 */ "TDLS direct-link teardown due to TDLS peer STA unreachable via the TDLS direct link",
    /* 26 */ "TDLS direct-link teardown for unspecified reason",
    /* 27 */ "Disassociated because session terminated by SSP request",
    /* 28 */ "Disassociated because of lack of SSP roaming agreement",
    /* 29 */ "Requested service rejected because of SSP cipher suite or AKM requirement",
    /* 30 */ "Requested service not authorized in this location",
    /* 31 */
    "TS deleted because QoS AP lacks sufficient bandwidth for this QoS STA due to a change in BSS "
    "service characteristics or operational mode (e.g. an HT BSS change from 40 MHz channel to 20 MHz "
    "channel)",
    /* 32 */ "Disassociated for unspecified, QoS-related reason",
    /* 33 */ "Disassociated because QoS AP lacks sufficient bandwidth for this QoS STA",
    /* 34 */
    "Disassociated because of excessive number of frames that need to be acknowledged, but are not "
    "acknowledged due to AP transmissions and/or poor channel conditions",
    /* 35 */ "Disassociated because STA is transmitting outside the limits of its TXOPs",
    /* 36 */ "Requested from peer STA as the STA is leaving the BSS (or resetting)",
    /* 37 */ "Requested from peer STA as it does not want to use the mechanism",
    /* 38 */ "Requested from peer STA as the STA received frames using the mechanism for which a set up is required",
    /* 39 */ "Requested from peer STA due to time out",
    /* 40 */ "Reserved",
    /* 41 */ "Reserved",
    /* 42 */ "Reserved",
    /* 43 */ "Reserved",
    /* 44 */ "Reserved",
    /* 45 */ "Peer STA does not support the requested cipher suite",
    /* 46 */
    "In a DLS Teardown frame: The teardown was initiated by the DLS peer. In a Disassociation frame: "
    "Disassociated because authorized access limit reached",
    /* 47 */
    "In a DLS Teardown frame: The teardown was initiated by the AP. In a Disassociation frame: "
    "Disassociated due to external service requirements",
    /* 48 */ "Invalid FT Action frame count",
    /* 49 */ "Invalid pairwise master key identifier (PMKID)",
    /* 50 */ "Invalid MDE",
    /* 51 */ "Invalid FTE",
    /* 52 */ "Mesh peering canceled for unknown reasons",
    /* 53 */ "The mesh STA has reached the supported maximum number of peer mesh STAs",
    /* 54 */ "The received information violates the Mesh Configuration policy configured in the mesh STA profile",
    /* 55 */ "The mesh STA has received a Mesh Peering Close frame requesting to close the mesh peering",
    /* 56 */
    "The mesh STA has resent dot11MeshMaxRetries Mesh Peering Open frames, without receiving a Mesh "
    "Peering Confirm frame",
    /* 57 */ "The confirmTimer for the mesh peering instance times out",
    /* 58 */ "The mesh STA fails to unwrap the GTK or the values in the wrapped contents do not match",
    /* 59 */
    "The mesh STA receives inconsistent information about the mesh parameters between mesh peering "
    "Management frames",
    /* 60 */
    "The mesh STA fails the authenticated mesh peering exchange because due to failure in selecting "
    "either the pairwise ciphersuite or group ciphersuite",
    /* 61 */ "The mesh STA does not have proxy information for this external destination",
    /* 62 */ "The mesh STA does not have forwarding information for this destination",
    /* 63 */
    "The mesh STA determines that the link to the next hop of an active path in its forwarding "
    "information is no longer usable",
    /* 64 */ "The Deauthentication frame was sent because the MAC address of the STA already exists in the mesh BSS",
    /* 65 */ "The mesh STA performs channel switch to meet regulatory requirements",
    /* 66 */ "The mesh STA performs channel switching with unspecified reason",
};

static_assert(std::size(ieee802_11_status_names) == 108);
static_assert(std::size(ieee802_11_reason_names) == 67);

// What the element walk keeps: the first element of each kind only; later
// ones are checked and skipped.
struct ieee802_11_element_set {
    bool ssid_present;
    char ssid[33];
    bool rates_present;
    uint8_t rates_length;
    uint8_t rates[16];
    bool ds_present;
    uint8_t channel;
};

enum : uint8_t {
    element_ssid = 0,
    element_rates = 1,
    element_ds_parameter_set = 3,
    element_tim = 5,
    element_challenge_text = 16,
};

const char* status_text(uint32_t status)
{
    return status < std::size(ieee802_11_status_names) ? ieee802_11_status_names[status] : "n/a";
}

const char* reason_text(uint32_t reason)
{
    return reason < std::size(ieee802_11_reason_names) ? ieee802_11_reason_names[reason] : "Reserved";
}

const char* auth_alg_text(uint32_t algorithm)
{
    return algorithm < std::size(ieee802_11_auth_alg_names) ? ieee802_11_auth_alg_names[algorithm] : "Reserved";
}

// 1 when the elements are whole, 0 when the capture cuts one, -1 when one
// runs past the body or has a length its kind cannot have.
int ieee802_11_collect_elements(dissect_context* ctx, ieee802_11_element_set* set, pdu_span elements)
{
    *set = {};
    while (elements.left != 0) {
        if (!elements.fits(2))
            return -1;
        if (!elements.available(ctx, 2))
            return 0;
        const uint8_t id = elements.p[0];
        const uint32_t n = elements.p[1];
        (void)elements.skip(2); // checked by available() above
        if (!elements.fits(n))
            return -1;
        if (!elements.available(ctx, n))
            return 0;
        const uint8_t* content = elements.take(ctx, n);
        switch (id) {
        case element_ssid:
            if (n > 32)
                return -1;
            if (!set->ssid_present) {
                memcpy(set->ssid, content, n);
                set->ssid[n] = '\0';
                set->ssid_present = true;
            }
            break;
        case element_rates:
            if (n > sizeof set->rates)
                return -1;
            if (!set->rates_present && n != 0) {
                memcpy(set->rates, content, n);
                set->rates_length = static_cast<uint8_t>(n);
                set->rates_present = true;
            }
            break;
        case element_ds_parameter_set:
            if (n == 1 && !set->ds_present) {
                set->channel = content[0];
                set->ds_present = true;
            }
            break;
        case element_tim:
            // The partial virtual bitmap holds at most 251 bytes.
            if (n == 255)
                return -1;
            break;
        case element_challenge_text:
            if (n > 253)
                return -1;
            break;
        default:
            break;
        }
    }
    return 1;
}

void ssid_print(dissect_context* ctx, const ieee802_11_element_set& set)
{
    if (!set.ssid_present)
        return;
    ctx->print(ctx, " (");
    print_escaped_cstring(ctx, set.ssid);
    ctx->print(ctx, ")");
}

void rates_print(dissect_context* ctx, const ieee802_11_element_set& set)
{
    if (!set.rates_present)
        return;
    for (uint32_t i = 0; i < set.rates_length; ++i) {
        const uint8_t rate = set.rates[i];
        ctx->print(ctx, "%s%2.1f%s", i == 0 ? " [" : " ", (rate & 0x7f) * 0.5, (rate & 0x80) ? "*" : "");
    }
    ctx->print(ctx, " Mbit]");
}

void channel_print(dissect_context* ctx, const ieee802_11_element_set& set)
{
    if (set.ds_present)
        ctx->print(ctx, " CH: %u", uint32_t{set.channel});
}

// A body too short for its subtype's fixed fields prints nothing of them: 0
// when the capture cuts them, -1 when the body's length leaves them out;
// otherwise 1, and `elements` is what follows them.
int fixed_part_present(dissect_context* ctx, const uint8_t* p, uint32_t length, uint32_t fixed,
                       pdu_span* elements = nullptr)
{
    pdu_span body{p, length};
    if (!body.fits(fixed))
        return -1;
    if (!body.available(ctx, fixed))
        return 0;
    (void)body.skip(fixed); // checked by available() above
    if (elements != nullptr)
        *elements = body;
    return 1;
}

// Association and probe requests: the fixed fields say nothing worth a word.
int request_print(dissect_context* ctx, const uint8_t* p, uint32_t length, uint32_t fixed)
{
    pdu_span elements;
    if (const int present = fixed_part_present(ctx, p, length, fixed, &elements); present != 1)
        return present;
    ieee802_11_element_set set;
    const int result = ieee802_11_collect_elements(ctx, &set, elements);
    ssid_print(ctx, set);
    rates_print(ctx, set);
    return result;
}

int ieee802_11_assoc_request_print(dissect_context* ctx, const uint8_t*, const uint8_t* p, uint32_t length)
{
    return request_print(ctx, p, length, 4);
}

int ieee802_11_probe_request_print(dissect_context* ctx, const uint8_t*, const uint8_t* p, uint32_t length)
{
    return request_print(ctx, p, length, 0);
}

int ieee802_11_assoc_response_print(dissect_context* ctx, const uint8_t*, const uint8_t* p, uint32_t length)
{
    constexpr uint32_t fixed = 6;
    pdu_span elements;
    if (const int present = fixed_part_present(ctx, p, length, fixed, &elements); present != 1)
        return present;
    const uint16_t capability = load_le_u16(p);
    const uint32_t status = load_le_u16(p + 2);
    const uint32_t aid = load_le_u16(p + 4);
    ieee802_11_element_set set;
    const int result = ieee802_11_collect_elements(ctx, &set, elements);
    ctx->print(ctx, " AID(%x) :%s: %s", aid & 0x3fff, (capability & capability_privacy) ? " PRIVACY " : "",
               status_text(status));
    return result;
}

int ieee802_11_reassoc_response_print(dissect_context* ctx, const uint8_t* source, const uint8_t* p, uint32_t length)
{
    return ieee802_11_assoc_response_print(ctx, source, p, length);
}

int ieee802_11_reassoc_request_print(dissect_context* ctx, const uint8_t*, const uint8_t* p, uint32_t length)
{
    constexpr uint32_t fixed = 10;
    pdu_span elements;
    if (const int present = fixed_part_present(ctx, p, length, fixed, &elements); present != 1)
        return present;
    const char* ap = etheraddr_string(ctx, p + 4);
    ieee802_11_element_set set;
    const int result = ieee802_11_collect_elements(ctx, &set, elements);
    ssid_print(ctx, set);
    ctx->print(ctx, " AP : %s", ap);
    return result;
}

// Beacons and probe responses: time stamp, beacon interval, capability.
// Only a beacon says whether the network is an ESS or an IBSS.
int beacon_body_print(dissect_context* ctx, const uint8_t* p, uint32_t length, bool network_kind)
{
    constexpr uint32_t fixed = 12;
    pdu_span elements;
    if (const int present = fixed_part_present(ctx, p, length, fixed, &elements); present != 1)
        return present;
    const uint16_t capability = load_le_u16(p + 10);
    ieee802_11_element_set set;
    const int result = ieee802_11_collect_elements(ctx, &set, elements);
    ssid_print(ctx, set);
    rates_print(ctx, set);
    if (network_kind)
        ctx->print(ctx, " %s", (capability & capability_ess) ? "ESS" : "IBSS");
    channel_print(ctx, set);
    ctx->print(ctx, "%s", (capability & capability_privacy) ? ", PRIVACY" : "");
    return result;
}

int ieee802_11_probe_response_print(dissect_context* ctx, const uint8_t*, const uint8_t* p, uint32_t length)
{
    return beacon_body_print(ctx, p, length, false);
}

int ieee802_11_beacon_print(dissect_context* ctx, const uint8_t*, const uint8_t* p, uint32_t length)
{
    return beacon_body_print(ctx, p, length, true);
}

int ieee802_11_atim_print(dissect_context*, const uint8_t*, const uint8_t*, uint32_t)
{
    return 1;
}

int ieee802_11_disassoc_print(dissect_context* ctx, const uint8_t*, const uint8_t* p, uint32_t length)
{
    if (const int present = fixed_part_present(ctx, p, length, 2); present != 1)
        return present;
    ctx->print(ctx, ": %s", reason_text(load_le_u16(p)));
    return 1;
}

int ieee802_11_auth_print(dissect_context* ctx, const uint8_t*, const uint8_t* p, uint32_t length)
{
    constexpr uint32_t fixed = 6;
    constexpr uint32_t shared_key = 1;
    pdu_span elements;
    if (const int present = fixed_part_present(ctx, p, length, fixed, &elements); present != 1)
        return present;
    const uint32_t algorithm = load_le_u16(p);
    const uint32_t seq = load_le_u16(p + 2);
    const uint32_t status = load_le_u16(p + 4);
    ieee802_11_element_set set;
    const int result = ieee802_11_collect_elements(ctx, &set, elements);
    // Only the odd-numbered frames of the exchange answer with a status.
    const char* status_word = (seq & 1) ? status_text(status) : "";
    if (algorithm == shared_key && (seq == 2 || seq == 3))
        ctx->print(ctx, " (%s)-%x [Challenge Text] %s", auth_alg_text(algorithm), seq, status_word);
    else
        ctx->print(ctx, " (%s)-%x: %s", auth_alg_text(algorithm), seq, status_word);
    return result;
}

int ieee802_11_deauth_print(dissect_context* ctx, const uint8_t* source, const uint8_t* p, uint32_t length)
{
    if (const int present = fixed_part_present(ctx, p, length, 2); present != 1)
        return present;
    const char* reason = reason_text(load_le_u16(p));
    if (ctx->options.print_link_header)
        ctx->print(ctx, ": %s", reason);
    else
        ctx->print(ctx, " (%s): %s", etheraddr_string(ctx, source), reason);
    return 1;
}

// An Action frame's category: the words before the action and the names of
// its actions; an action without a name prints as its number.
struct action_category {
    uint8_t category;
    const char* prefix;
    const value_name* actions;
};

constexpr value_name block_ack_action_names[] = {
    {0, "ADDBA Request"},
    {1, "ADDBA Response"},
    {2, "DELBA"},
    {0, nullptr},
};

constexpr value_name ht_action_names[] = {{0, "TxChWidth"}, {1, "MIMOPwrSave"}, {0, nullptr}};

constexpr value_name mesh_action_names[] = {
    {0, "MeshLink"},
    {1, "HWMP"},
    {2, "Gate Announcement"},
    {3, "Congestion Control"},
    {4, "MCCA Setup Request"},
    {5, "MCCA Setup Reply"},
    {6, "MCCA Advertisement Request"},
    {7, "MCCA Advertisement"},
    {8, "MCCA Teardown"},
    {9, "TBTT Adjustment Request"},
    {10, "TBTT Adjustment Response"},
    {0, nullptr},
};

constexpr value_name multihop_action_names[] = {
    {0, "Proxy Update"},
    {1, "Proxy Update Confirmation"},
    {0, nullptr},
};

constexpr value_name self_protected_action_names[] = {
    {1, "Peering Open"},     {2, "Peering Confirm"},       {3, "Peering Close"},
    {4, "Group Key Inform"}, {5, "Group Key Acknowledge"}, {0, nullptr},
};

constexpr value_name no_action_names[] = {{0, nullptr}};

constexpr action_category action_categories[] = {
    {0, "Spectrum Management ", no_action_names},
    {1, "QoS ", no_action_names},
    {2, "DLS ", no_action_names},
    {3, "BA ", block_ack_action_names},
    {7, "HT ", ht_action_names},
    {13, "MeshAction ", mesh_action_names},
    {14, "MultihopAction", multihop_action_names},
    {15, "SelfprotectAction ", self_protected_action_names},
    {127, "Vendor ", no_action_names},
};

int ieee802_11_action_print(dissect_context* ctx, const uint8_t* source, const uint8_t* p, uint32_t length)
{
    if (const int present = fixed_part_present(ctx, p, length, 2); present != 1)
        return present;
    if (ctx->options.print_link_header)
        ctx->print(ctx, ": ");
    else
        ctx->print(ctx, " (%s): ", etheraddr_string(ctx, source));
    const uint32_t category = p[0];
    const uint32_t action = p[1];
    for (const action_category& row : action_categories) {
        if (row.category == category) {
            ctx->print(ctx, "%s%s", row.prefix, value_name_string(row.actions, "Act#%u", action));
            return 1;
        }
    }
    ctx->print(ctx, "Reserved(%u) Act#%u", category, action);
    return 1;
}

// By subtype; the printers take the sender's address, which only
// Deauthentication and Action print (it lies in the header the frame
// printer took whole). Each asks for its fixed fields before it loads them.
using mgmt_body_printer = int (*)(dissect_context* ctx, const uint8_t* source, const uint8_t* p, uint32_t length);

constexpr mgmt_body_printer mgmt_body_printers[16] = {
    ieee802_11_assoc_request_print,
    ieee802_11_assoc_response_print,
    ieee802_11_reassoc_request_print,
    ieee802_11_reassoc_response_print,
    ieee802_11_probe_request_print,
    ieee802_11_probe_response_print,
    nullptr,
    nullptr,
    ieee802_11_beacon_print,
    ieee802_11_atim_print,
    ieee802_11_disassoc_print,
    ieee802_11_auth_print,
    ieee802_11_deauth_print,
    ieee802_11_action_print,
    nullptr,
    nullptr,
};

} // namespace

int ieee802_11_mgmt_body_print(dissect_context* ctx, uint16_t fc, const uint8_t* source, const uint8_t* p,
                               uint32_t length)
{
    const uint32_t subtype = ieee802_11_fc_subtype(fc);
    ctx->print(ctx, "%s",
               value_name_string(ieee802_11_mgmt_subtype_names, "Unhandled Management subtype(%x)", subtype));
    if (fc & ieee802_11_fc_protected)
        return ieee802_11_iv_print(ctx, {p, length});
    const mgmt_body_printer printer = mgmt_body_printers[subtype];
    return printer != nullptr ? printer(ctx, source, p, length) : 1;
}
