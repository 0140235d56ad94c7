// The lines that frame a sealed text where people copy it: the fingerprint
// window's memo and `tallyvar collect` show the opening line, the text and
// the closing line; `tallyvar read` takes the text from between them. The
// macros exist so that usage texts can quote the markers as literals.
#ifndef TALLYVAR_CONTAINER_FINGERPRINTFRAME_H_
#define TALLYVAR_CONTAINER_FINGERPRINTFRAME_H_

#define TALLYVAR_FINGERPRINT_OPENING "FINGERPRINT:["
#define TALLYVAR_FINGERPRINT_CLOSING "]"

constexpr char kFingerprintOpening[] = TALLYVAR_FINGERPRINT_OPENING;
constexpr char kFingerprintClosing[] = TALLYVAR_FINGERPRINT_CLOSING;

#endif  // TALLYVAR_CONTAINER_FINGERPRINTFRAME_H_
