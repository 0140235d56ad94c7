/* activate: fetches this machine's licence from the vendor's licence desk
 * through the Tallyvar C interface (Windows).
 *
 *   activate VENDOR.pub PRODUCT SERVER CODE
 *
 * Asks the desk at SERVER (https://HOST[:PORT][/PATH]) with the activation
 * code CODE, checks the licence it sends on this machine for PRODUCT, and
 * prints the verdict, what the desk judged, and then the licence text
 * (for the application to store). Exit status: 0 a licence valid here,
 * 1 the desk refused or its licence is not valid here, 2 no answer.
 *
 * Build: x86_64-w64-mingw32-gcc activate.c -I . tallyvar.lib   (Windows)
 */
#include <inttypes.h>
#include <stdio.h>

#include "tallyvar.h"

/* The desk's words are not ours: printable ASCII only, anything else '?'. */
static void print_outside_text(const char* text) {
  for (; *text != '\0'; ++text) putchar(*text >= 0x20 && *text < 0x7F ? *text : '?');
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: activate VENDOR.pub PRODUCT SERVER CODE\n");
    return 2;
  }
  if (tallyvar_abi_version() < TALLYVAR_ABI_VERSION) {
    fprintf(stderr, "activate: the Tallyvar library is older than this program\n");
    return 2;
  }
  tallyvar_verifier* verifier = NULL;
  tallyvar_activation* activation = NULL;
  int status = tallyvar_verifier_new(&verifier);
  if (status == TALLYVAR_OK) status = tallyvar_verifier_add_key_file(verifier, argv[1]);
  if (status == TALLYVAR_OK) status = tallyvar_verifier_set_product(verifier, argv[2]);
  if (status == TALLYVAR_OK) status = tallyvar_activate(verifier, argv[3], argv[4], &activation);
  tallyvar_verifier_free(verifier);
  if (activation == NULL) { /* no answer from the desk */
    fprintf(stderr, "activate: %s\n", tallyvar_status_text(status));
    return 2;
  }
  const char *name, *message, *licence;
  int64_t machine, seats_used, seats;
  int known;
  if (tallyvar_activation_refusal(activation, &name, &message) == TALLYVAR_OK) {
    printf("refused: %s: ", name);
    print_outside_text(message);
    printf("\n");
  } else {
    printf("licence: %s\n", tallyvar_status_text(status));
    tallyvar_activation_machine(activation, &machine, &known, &seats_used, &seats);
    printf("machine: %" PRId64 " (%s), seats %" PRId64 " of %" PRId64 "\n", machine, known ? "known" : "new",
           seats_used, seats);
    tallyvar_activation_licence(activation, &licence, NULL);
    fputs(licence, stdout);
  }
  tallyvar_activation_free(activation);
  return status == TALLYVAR_OK ? 0 : 1;
}
