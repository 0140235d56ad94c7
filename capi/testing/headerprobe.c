/* Uses every declaration of tallyvar.h, so that compiling this file in a
 * language and standard shows whether the header serves it. Compiled, never
 * run. */
#include "tallyvar.h"

typedef void (*any_call)(void);
typedef int(TALLYVAR_CALL* verify_call)(const tallyvar_verifier*, const char*, size_t, tallyvar_result**);

int tallyvar_header_probe(void);
int tallyvar_header_probe(void) {
  int64_t clock = TALLYVAR_CLOCK;
  int64_t never = TALLYVAR_NEVER;
  int codes[] = {TALLYVAR_OK, TALLYVAR_LICENCE_UNREADABLE, TALLYVAR_LICENCE_UNKNOWN_KEY, TALLYVAR_LICENCE_FORGED,
                 TALLYVAR_LICENCE_REVOKED, TALLYVAR_LICENCE_OTHER_PRODUCT, TALLYVAR_LICENCE_CLOCK_SET_BACK,
                 TALLYVAR_LICENCE_NOT_YET_VALID, TALLYVAR_LICENCE_EXPIRED, TALLYVAR_LICENCE_OTHER_MACHINE,
                 TALLYVAR_E_NULL, TALLYVAR_E_HANDLE, TALLYVAR_E_ARGUMENT, TALLYVAR_E_KEY, TALLYVAR_E_NO_KEY,
                 TALLYVAR_E_NO_PRODUCT, TALLYVAR_E_REVOCATION_LIST, TALLYVAR_E_FILE, TALLYVAR_E_FINGERPRINT,
                 TALLYVAR_E_HOST, TALLYVAR_E_UNSUPPORTED, TALLYVAR_E_NO_TERMS, TALLYVAR_E_NOT_FOUND,
                 TALLYVAR_E_BUFFER, TALLYVAR_E_MEMORY, TALLYVAR_E_INTERNAL, TALLYVAR_FACT_COUNT,
                 TALLYVAR_FACT_SAME, TALLYVAR_FACT_CHANGED, TALLYVAR_FACT_MISSING, TALLYVAR_FACT_ADDED,
                 TALLYVAR_FACT_ABSENT, TALLYVAR_ABI_VERSION};
  verify_call verify = tallyvar_verify;
  any_call calls[29];
  calls[0] = (any_call)&tallyvar_version;
  calls[1] = (any_call)&tallyvar_status_text;
  calls[2] = (any_call)&tallyvar_verifier_new;
  calls[3] = (any_call)&tallyvar_verifier_free;
  calls[4] = (any_call)&tallyvar_verifier_add_key;
  calls[5] = (any_call)&tallyvar_verifier_add_key_file;
  calls[6] = (any_call)&tallyvar_verifier_set_product;
  calls[7] = (any_call)&tallyvar_verifier_any_product;
  calls[8] = (any_call)&tallyvar_verifier_set_revocation_list;
  calls[9] = (any_call)&tallyvar_verifier_set_revocation_list_file;
  calls[10] = (any_call)&tallyvar_verifier_set_time;
  calls[11] = (any_call)&tallyvar_verifier_set_last_seen;
  calls[12] = (any_call)&tallyvar_verify_file;
  calls[13] = (any_call)&tallyvar_verify_fingerprint;
  calls[14] = (any_call)&tallyvar_verify_file_fingerprint;
  calls[15] = (any_call)&tallyvar_result_free;
  calls[16] = (any_call)&tallyvar_result_status;
  calls[17] = (any_call)&tallyvar_result_has_feature;
  calls[18] = (any_call)&tallyvar_result_features;
  calls[19] = (any_call)&tallyvar_result_customer;
  calls[20] = (any_call)&tallyvar_result_product;
  calls[21] = (any_call)&tallyvar_result_serial;
  calls[22] = (any_call)&tallyvar_result_expires;
  calls[23] = (any_call)&tallyvar_result_not_before;
  calls[24] = (any_call)&tallyvar_result_key_id;
  calls[25] = (any_call)&tallyvar_result_fact;
  calls[26] = (any_call)&tallyvar_result_adapter;
  calls[27] = (any_call)&tallyvar_host_fingerprint;
  calls[28] = (any_call)&tallyvar_abi_version;
  return (clock < never) + codes[0] + (verify != 0) + (calls[0] != 0);
}
