/* check_licence: checks a licence through the Tallyvar C interface.
 *
 *   check_licence VENDOR.pub LICENCE PRODUCT [FINGERPRINT]
 *
 * Against this machine's own facts (Windows), or against the fingerprint
 * file FINGERPRINT (any system). Prints the verdict and, once the licence's
 * signature verified, its terms. Exit status: 0 valid, 1 not valid here,
 * 2 the check could not be made.
 *
 * Build: cc check_licence.c -I include -L lib -ltallyvar   (Linux)
 *        x86_64-w64-mingw32-gcc check_licence.c -I . tallyvar.lib   (Windows)
 */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tallyvar.h"

/* The whole file at path, or null. */
static char* read_file(const char* path, size_t* length) {
  FILE* file = fopen(path, "rb");
  char* text = NULL;
  size_t size = 0, got;
  char chunk[4096];
  if (file == NULL) return NULL;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) {
    char* grown = realloc(text, size + got);
    if (grown == NULL) {
      free(text);
      fclose(file);
      return NULL;
    }
    text = grown;
    memcpy(text + size, chunk, got);
    size += got;
  }
  fclose(file);
  *length = size;
  return text != NULL ? text : calloc(1, 1);
}

static void print_terms(const tallyvar_result* result) {
  const char* text;
  int64_t expires;
  if (tallyvar_result_customer(result, &text) != TALLYVAR_OK) return; /* not signed by the vendor */
  printf("customer: %s\n", text);
  if (tallyvar_result_features(result, &text) == TALLYVAR_OK) printf("features: %s\n", text);
  if (tallyvar_result_expires(result, &expires) == TALLYVAR_OK) {
    if (expires == TALLYVAR_NEVER)
      printf("expires: never\n");
    else
      printf("expires: %" PRId64 "\n", expires);
  }
  for (size_t i = 0; i < TALLYVAR_FACT_COUNT; ++i) {
    const char* name;
    int state;
    if (tallyvar_result_fact(result, i, &name, &state) == TALLYVAR_OK)
      printf("fact: %s %s\n", name, state == TALLYVAR_FACT_SAME ? "same" : "differs");
  }
  unsigned index;
  const char* mac;
  if (tallyvar_result_adapter(result, &index, NULL, &mac) == TALLYVAR_OK)
    printf("adapter: interface %u, MAC %s\n", index, mac);
  printf("feature export: %s\n", tallyvar_result_has_feature(result, "export") == 1 ? "yes" : "no");
}

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    fprintf(stderr, "usage: check_licence VENDOR.pub LICENCE PRODUCT [FINGERPRINT]\n");
    return 2;
  }
  if (tallyvar_abi_version() < TALLYVAR_ABI_VERSION) {
    fprintf(stderr, "check_licence: the Tallyvar library is older than this program\n");
    return 2;
  }
  tallyvar_verifier* verifier = NULL;
  tallyvar_result* result = NULL;
  int status = tallyvar_verifier_new(&verifier);
  if (status == TALLYVAR_OK) status = tallyvar_verifier_add_key_file(verifier, argv[1]);
  if (status == TALLYVAR_OK) status = tallyvar_verifier_set_product(verifier, argv[3]);
  if (status == TALLYVAR_OK && argc == 5) {
    size_t length = 0;
    char* fingerprint = read_file(argv[4], &length);
    status = fingerprint == NULL ? TALLYVAR_E_FILE
                                 : tallyvar_verify_file_fingerprint(verifier, argv[2], fingerprint, length, &result);
    free(fingerprint);
  } else if (status == TALLYVAR_OK) {
    status = tallyvar_verify_file(verifier, argv[2], &result);
  }
  tallyvar_verifier_free(verifier);
  if (result == NULL) { /* no verdict: the check itself failed */
    fprintf(stderr, "check_licence: %s\n", tallyvar_status_text(status));
    return 2;
  }
  printf("licence: %s\n", tallyvar_status_text(status));
  print_terms(result);
  tallyvar_result_free(result);
  return status == TALLYVAR_OK ? 0 : 1;
}
