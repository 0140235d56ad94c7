// The lines that frame a sealed text where people copy it: the fingerprint
// window's memo and `tallyvar collect` show the opening line, the text and
// the closing line; `tallyvar read` takes the text from between them. The
// macros exist so that usage texts can quote the markers as literals.
// Header only and portable, so that the native command line, which does not
// gather, reads the same frame the window writes.
#ifndef TALLYVAR_COLLECTOR_FINGERPRINTFRAME_H_
#define TALLYVAR_COLLECTOR_FINGERPRINTFRAME_H_

#define TALLYVAR_FINGERPRINT_OPENING "FINGERPRINT:["
#define TALLYVAR_FINGERPRINT_CLOSING "]"

constexpr char kFingerprintOpening[] = TALLYVAR_FINGERPRINT_OPENING;
constexpr char kFingerprintClosing[] = TALLYVAR_FINGERPRINT_CLOSING;

#endif  // TALLYVAR_COLLECTOR_FINGERPRINTFRAME_H_
