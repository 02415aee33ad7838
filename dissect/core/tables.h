// Value tables that several protocols share.
#pragma once

#include "dissect/core/value_names.h"

extern const value_name ethertype_names[];
extern const value_name ip_proto_names[];
extern const value_name nlpid_names[];
extern const value_name oui_names[];
extern const value_name address_family_names[];
extern const value_name bsd_address_family_names[];
extern const value_name enterprise_names[];
extern const value_name signature_status_names[];
extern const value_name gmpls_link_protection_names[];
extern const value_name gmpls_switch_cap_names[];
extern const value_name gmpls_encoding_names[];
extern const value_name gmpls_payload_id_names[];
extern const value_name bandwidth_constraints_model_names[];
