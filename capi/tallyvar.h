/* tallyvar.h: checking a Tallyvar licence from any language that can call C.
 *
 * The library is tallyvar.dll (with its import library tallyvar.lib) on
 * Windows and libtallyvar.so.1 on Linux. Every name it exports starts with
 * tallyvar_; nothing of its C++ inside crosses this interface: no exception
 * leaves a call, and every object is an opaque handle.
 *
 * A check in five calls:
 *
 *   tallyvar_verifier *v;  tallyvar_result *r;
 *   tallyvar_verifier_new(&v);
 *   tallyvar_verifier_add_key_file(v, "vendor.pub");
 *   tallyvar_verifier_set_product(v, "Tallyvar Reports");
 *   if (tallyvar_verify_file(v, "licence.txt", &r) == TALLYVAR_OK) { ...run... }
 *   tallyvar_result_free(r);  tallyvar_verifier_free(v);
 *
 * Conventions:
 *   - Every call that can fail returns an int status: TALLYVAR_OK (0), a
 *     verdict on the licence (positive: it was read but is not valid here),
 *     or an error (negative: the call itself could not be carried out).
 *     tallyvar_status_text(code) names each one.
 *   - Text going in is UTF-8. A text that comes from a file or a network
 *     (a licence, a key, a revocation list, a fingerprint) is passed with its
 *     length in bytes and may hold any bytes; it is read in time linear in
 *     its length and refused unless it is in its one canonical form. Short
 *     settings (a product, a path, a feature name) are NUL-terminated UTF-8;
 *     invalid UTF-8 there is TALLYVAR_E_ARGUMENT.
 *   - Text coming out is a NUL-terminated string owned by the handle it came
 *     from, valid until that handle is freed. Licence fields are printable
 *     ASCII; an adapter's description is UTF-8 and is the platform's text,
 *     not ours: escape it before printing it where it could be mistaken for
 *     your own output.
 *   - A null pointer where a handle or an out-pointer is required is
 *     TALLYVAR_E_NULL; a live handle of the other kind (a result passed as a
 *     verifier) is TALLYVAR_E_HANDLE. A pointer that is no live handle of
 *     this library (freed, or made up) cannot be told apart and must not be
 *     passed.
 *   - Times are seconds since 1970-01-01 00:00:00 UTC.
 *
 * Threads: calls on distinct handles may run at the same time on any threads.
 * One verifier may serve tallyvar_verify* calls from several threads at once
 * provided no thread changes it (tallyvar_verifier_add_key* and
 * tallyvar_verifier_set_*) meanwhile. A result is never changed after it is
 * made, so any number of threads may read one; freeing a handle must not race
 * with any other use of it. Each call below says so again.
 *
 * Calling convention: __cdecl on 32-bit Windows (TALLYVAR_CALL), the platform's
 * C convention elsewhere. The DLL exports every function under exactly the
 * name declared here, undecorated. From C#: [DllImport("tallyvar",
 * CallingConvention = CallingConvention.Cdecl)]; from Python: ctypes.CDLL.
 *
 * Activation at the vendor's licence desk (tallyvar_activate) came with
 * interface version 2, beside the calls of version 1, changing none of them.
 */
#ifndef TALLYVAR_H_
#define TALLYVAR_H_

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define TALLYVAR_CALL __cdecl
#else
#define TALLYVAR_CALL
#endif

#if defined(_WIN32)
/* The DLL's exports are listed in its .def file: nothing to mark here. */
#define TALLYVAR_API
#elif defined(__GNUC__)
#define TALLYVAR_API __attribute__((visibility("default")))
#else
#define TALLYVAR_API
#endif

/* INT64_MAX, spelt without <stdint.h>'s limit macros: C++ before 2011 may
 * leave them undefined. */
#define TALLYVAR_INT64_MAX ((int64_t)(~(uint64_t)0 >> 1))

#ifdef __cplusplus
extern "C" {
#endif

/* The interface version this header describes. It grows by one with every
 * change to the interface (a call added, or a type or meaning changed), and
 * the library answers its own with tallyvar_abi_version(). */
#define TALLYVAR_ABI_VERSION 2

/* The library's interface version. A program built with this header refuses
 * a library that answers less than TALLYVAR_ABI_VERSION: the library is older
 * than the header and may lack calls the program uses.
 * Never fails; any thread. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_abi_version(void);

/* The product version of the library, "MAJOR.MINOR.PATCH". Never fails; any
 * thread. */
TALLYVAR_API const char* TALLYVAR_CALL tallyvar_version(void);

/* --- status codes ------------------------------------------------------- */

/* The call succeeded; from a verify call: the licence is valid here. */
#define TALLYVAR_OK 0

/* Verdicts: the licence was examined and is not valid here. They are checked
 * in this order and the first that fails is the status. */
#define TALLYVAR_LICENCE_UNREADABLE 1   /* not a licence in its one canonical form (truncated, too large, changed in form) */
#define TALLYVAR_LICENCE_UNKNOWN_KEY 2  /* signed by a key the verifier was not given (tallyvar_result_key_id names it) */
#define TALLYVAR_LICENCE_FORGED 3       /* the signature does not verify: forged or altered */
#define TALLYVAR_LICENCE_REVOKED 4      /* the revocation list names it */
#define TALLYVAR_LICENCE_OTHER_PRODUCT 5 /* issued for another product */
#define TALLYVAR_LICENCE_CLOCK_SET_BACK 6 /* the clock is more than a day behind the last-seen time given */
#define TALLYVAR_LICENCE_NOT_YET_VALID 7 /* now is before its first valid second */
#define TALLYVAR_LICENCE_EXPIRED 8      /* now is after its last valid second */
#define TALLYVAR_LICENCE_OTHER_MACHINE 9 /* this machine's facts differ beyond what the licence tolerates */

/* Since interface version 2: the licence desk answered an activation, and
 * its answer is no (tallyvar_activation_refusal says why). */
#define TALLYVAR_ACTIVATION_REFUSED 10

/* Errors: the call could not be carried out; no result is made. */
#define TALLYVAR_E_NULL (-1)        /* a required pointer is null */
#define TALLYVAR_E_HANDLE (-2)      /* a handle of the wrong kind */
#define TALLYVAR_E_ARGUMENT (-3)    /* a text is not UTF-8, or a value is out of range */
#define TALLYVAR_E_KEY (-4)         /* a public key text is no usable Ed25519 public key */
#define TALLYVAR_E_NO_KEY (-5)      /* the verifier holds no public key yet */
#define TALLYVAR_E_NO_PRODUCT (-6)  /* the verifier expects no product yet: set one, or any */
#define TALLYVAR_E_REVOCATION_LIST (-7) /* a revocation list is unreadable, altered, or not signed by a key held */
#define TALLYVAR_E_FILE (-8)        /* a file does not exist or cannot be read */
#define TALLYVAR_E_FINGERPRINT (-9) /* a fingerprint text does not read */
#define TALLYVAR_E_HOST (-10)       /* not one identity fact of this host could be read */
#define TALLYVAR_E_UNSUPPORTED (-11) /* this build cannot do that (this host's facts: Windows only) */
#define TALLYVAR_E_NO_TERMS (-12)   /* the result holds no terms: its licence did not verify */
#define TALLYVAR_E_NOT_FOUND (-13)  /* there is no such item (fact index, matched adapter) */
#define TALLYVAR_E_BUFFER (-14)     /* the buffer given is too small (the length needed is returned) */
#define TALLYVAR_E_MEMORY (-15)     /* out of memory */
#define TALLYVAR_E_INTERNAL (-16)   /* an unexpected failure inside the library */
/* Since interface version 2: */
#define TALLYVAR_E_UNREACHABLE (-17) /* the licence desk could not be reached, or did not answer in time */
#define TALLYVAR_E_DESK_ANSWER (-18) /* the licence desk's answer is not one it gives (not its JSON, too large, a redirect) */

/* A short English phrase for any status code ("valid", "forged or altered",
 * ...); "unknown status" for a code not listed above. Never null, static.
 * Any thread. */
TALLYVAR_API const char* TALLYVAR_CALL tallyvar_status_text(int status);

/* --- verifier ------------------------------------------------------------ */

/* What a licence is checked against: the vendor's public keys, the product
 * this application is, optionally a revocation list, the time. */
typedef struct tallyvar_verifier tallyvar_verifier;

/* Makes a verifier with no key and no product: *verifier. Returns
 *   TALLYVAR_OK, TALLYVAR_E_NULL, TALLYVAR_E_MEMORY.
 * Any thread. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_verifier_new(tallyvar_verifier** verifier);

/* Frees a verifier; null is allowed and does nothing. Results made with it
 * stay valid. Returns
 *   TALLYVAR_OK, TALLYVAR_E_HANDLE (nothing freed).
 * Not while another thread uses the verifier. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_verifier_free(tallyvar_verifier* verifier);

/* Adds a vendor public key: the text of a vendor.pub file ("PUBLIC KEY" PEM),
 * length bytes. Add every key in use (a vendor that moves to a new key ships
 * both). Returns
 *   TALLYVAR_OK, TALLYVAR_E_NULL, TALLYVAR_E_HANDLE,
 *   TALLYVAR_E_KEY      not one Ed25519 public key, or a weak one
 *   TALLYVAR_E_MEMORY.
 * Not while another thread uses the verifier. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_verifier_add_key(tallyvar_verifier* verifier, const char* pem,
                                                        size_t length);

/* As tallyvar_verifier_add_key, from the file at path (UTF-8). Returns also
 *   TALLYVAR_E_ARGUMENT  path is not UTF-8
 *   TALLYVAR_E_FILE      no such file, or it cannot be read.
 * Not while another thread uses the verifier. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_verifier_add_key_file(tallyvar_verifier* verifier, const char* path);

/* The product this application is: a licence for any other is refused as
 * TALLYVAR_LICENCE_OTHER_PRODUCT. One vendor key signs the licences of all
 * the vendor's products, so a verifier checks nothing until it is told either
 * this or tallyvar_verifier_any_product. Returns
 *   TALLYVAR_OK, TALLYVAR_E_NULL, TALLYVAR_E_HANDLE,
 *   TALLYVAR_E_ARGUMENT  product is empty or not UTF-8
 *   TALLYVAR_E_MEMORY.
 * Not while another thread uses the verifier. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_verifier_set_product(tallyvar_verifier* verifier, const char* product);

/* Accepts a licence for any product: for tools that report on licences
 * rather than grant by them. Returns
 *   TALLYVAR_OK, TALLYVAR_E_NULL, TALLYVAR_E_HANDLE.
 * Not while another thread uses the verifier. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_verifier_any_product(tallyvar_verifier* verifier);

/* The vendor's revocation list (a REVOKED:[ text), length bytes, checked now
 * against the keys the verifier holds: add the keys first. A licence the list
 * names is then refused as TALLYVAR_LICENCE_REVOKED. A list that fails
 * replaces nothing: the list set before, if any, stays. Returns
 *   TALLYVAR_OK, TALLYVAR_E_NULL, TALLYVAR_E_HANDLE, TALLYVAR_E_NO_KEY,
 *   TALLYVAR_E_REVOCATION_LIST  unreadable, altered, or signed by a key not
 *                               held (never taken as an empty list)
 *   TALLYVAR_E_MEMORY.
 * Not while another thread uses the verifier. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_verifier_set_revocation_list(tallyvar_verifier* verifier,
                                                                    const char* text, size_t length);

/* As tallyvar_verifier_set_revocation_list, from the file at path (UTF-8).
 * Returns also TALLYVAR_E_ARGUMENT (path not UTF-8) and TALLYVAR_E_FILE.
 * Not while another thread uses the verifier. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_verifier_set_revocation_list_file(tallyvar_verifier* verifier,
                                                                         const char* path);

/* Judges licences at the time now instead of by the clock (for tests and
 * support checks); TALLYVAR_CLOCK returns to the clock. Returns
 *   TALLYVAR_OK, TALLYVAR_E_NULL, TALLYVAR_E_HANDLE.
 * Not while another thread uses the verifier. */
#define TALLYVAR_CLOCK (-TALLYVAR_INT64_MAX - 1) /* INT64_MIN */
TALLYVAR_API int TALLYVAR_CALL tallyvar_verifier_set_time(tallyvar_verifier* verifier, int64_t now);

/* The latest time the application saw this licence verified, when it keeps
 * one (per licence serial: tallyvar_result_serial); TALLYVAR_CLOCK forgets
 * it. A clock more than a day behind it is refused as
 * TALLYVAR_LICENCE_CLOCK_SET_BACK. The library stores nothing between calls:
 * keeping the time is the application's. Returns
 *   TALLYVAR_OK, TALLYVAR_E_NULL, TALLYVAR_E_HANDLE.
 * Not while another thread uses the verifier. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_verifier_set_last_seen(tallyvar_verifier* verifier, int64_t seen);

/* --- verifying ------------------------------------------------------------ */

/* The verdict on one licence, with its terms once its signature verified. */
typedef struct tallyvar_result tallyvar_result;

/* Verifies the licence text (length bytes) against this host's own facts,
 * read as the fingerprint window reads them (Windows builds). On the host,
 * the licence's MAC counts as the same when any Ethernet or wireless adapter
 * here has it. Returns the verdict, TALLYVAR_OK for a valid licence, with
 * *result made (free it with tallyvar_result_free); or an error with *result
 * null:
 *   TALLYVAR_E_NULL, TALLYVAR_E_HANDLE, TALLYVAR_E_NO_KEY, TALLYVAR_E_NO_PRODUCT,
 *   TALLYVAR_E_HOST         no identity fact of this host could be read
 *   TALLYVAR_E_UNSUPPORTED  not a Windows build: use tallyvar_verify_fingerprint
 *   TALLYVAR_E_MEMORY.
 * A text longer than any licence, truncated, or with bytes out of place is a
 * verdict, TALLYVAR_LICENCE_UNREADABLE. Any thread; the verifier may be shared
 * (see the top). */
TALLYVAR_API int TALLYVAR_CALL tallyvar_verify(const tallyvar_verifier* verifier, const char* licence,
                                              size_t length, tallyvar_result** result);

/* As tallyvar_verify, the licence read from the file at path (UTF-8).
 * Returns also TALLYVAR_E_ARGUMENT (path not UTF-8) and TALLYVAR_E_FILE. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_verify_file(const tallyvar_verifier* verifier, const char* path,
                                                   tallyvar_result** result);

/* Verifies the licence text against the facts of a fingerprint text
 * (fingerprint_length bytes: the three lines the window shows, or the
 * sealed text alone, in UTF-8, UTF-8 with a byte-order mark, or UTF-16 as
 * Notepad saves it), in any build. A fingerprint holds one MAC, and only
 * that one counts. Returns as tallyvar_verify, with also
 *   TALLYVAR_E_FINGERPRINT  the fingerprint does not read
 * and never TALLYVAR_E_HOST or TALLYVAR_E_UNSUPPORTED. Any thread. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_verify_fingerprint(const tallyvar_verifier* verifier,
                                                          const char* licence, size_t length,
                                                          const char* fingerprint, size_t fingerprint_length,
                                                          tallyvar_result** result);

/* As tallyvar_verify_fingerprint, the licence read from the file at path
 * (UTF-8). Returns also TALLYVAR_E_ARGUMENT and TALLYVAR_E_FILE. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_verify_file_fingerprint(const tallyvar_verifier* verifier,
                                                               const char* path, const char* fingerprint,
                                                               size_t fingerprint_length,
                                                               tallyvar_result** result);

/* --- results -------------------------------------------------------------- */

/* Frees a result; null is allowed and does nothing. Returns
 *   TALLYVAR_OK, TALLYVAR_E_HANDLE (nothing freed).
 * Not while another thread uses the result. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_result_free(tallyvar_result* result);

/* The verdict: TALLYVAR_OK (valid) or a TALLYVAR_LICENCE_* code, the same
 * the verify call returned; or TALLYVAR_E_NULL, TALLYVAR_E_HANDLE. Any
 * thread. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_result_status(const tallyvar_result* result);

/* Whether a valid licence grants the feature name: 1 when the result is
 * valid and the licence lists the feature, 0 otherwise (a licence that is
 * not valid grants nothing); or TALLYVAR_E_NULL, TALLYVAR_E_HANDLE,
 * TALLYVAR_E_ARGUMENT (name not UTF-8). Any thread. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_result_has_feature(const tallyvar_result* result, const char* name);

/* The terms below exist once the licence's signature verified: from
 * TALLYVAR_LICENCE_REVOKED on, valid or not. Each returns TALLYVAR_OK with
 * the value, or TALLYVAR_E_NULL, TALLYVAR_E_HANDLE, or TALLYVAR_E_NO_TERMS
 * (unreadable, unknown key, forged). Strings are owned by the result. Any
 * thread. */

/* The licence's features, comma-separated in ascending order ("audit,export";
 * "" for none). */
TALLYVAR_API int TALLYVAR_CALL tallyvar_result_features(const tallyvar_result* result, const char** features);
/* The customer the licence was issued to (its holder; "" when none). */
TALLYVAR_API int TALLYVAR_CALL tallyvar_result_customer(const tallyvar_result* result, const char** customer);
/* The product the licence names. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_result_product(const tallyvar_result* result, const char** product);
/* The licence's serial: 32 lower-case hex digits. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_result_serial(const tallyvar_result* result, const char** serial);
/* The last second the licence is valid; TALLYVAR_NEVER for a perpetual one. */
#define TALLYVAR_NEVER TALLYVAR_INT64_MAX
TALLYVAR_API int TALLYVAR_CALL tallyvar_result_expires(const tallyvar_result* result, int64_t* expires);
/* The first second the licence is valid. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_result_not_before(const tallyvar_result* result, int64_t* not_before);

/* The key id a TALLYVAR_LICENCE_UNKNOWN_KEY licence names (16 hex digits):
 * the key to ask the vendor about. TALLYVAR_E_NOT_FOUND for any other
 * verdict. Any thread. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_result_key_id(const tallyvar_result* result, const char** key_id);

/* The identity facts the licence binds, in a fixed order, and how this
 * machine's compare with them. */
#define TALLYVAR_FACT_COUNT 3
#define TALLYVAR_FACT_SAME 0    /* the machine's value is the licensed one */
#define TALLYVAR_FACT_CHANGED 1 /* both have the fact; the values differ */
#define TALLYVAR_FACT_MISSING 2 /* the licence binds it; the machine lacks it */
#define TALLYVAR_FACT_ADDED 3   /* the machine has it; the licence binds none */
#define TALLYVAR_FACT_ABSENT 4  /* neither has it */
/* Fact index (0 to TALLYVAR_FACT_COUNT - 1): *name ("host.hostname",
 * "host.productkey", "host.macaddress") and *state (TALLYVAR_FACT_*). Either
 * out-pointer may be null. Returns TALLYVAR_OK, TALLYVAR_E_NULL,
 * TALLYVAR_E_HANDLE, TALLYVAR_E_NO_TERMS, TALLYVAR_E_NOT_FOUND (index past
 * the last). Any thread. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_result_fact(const tallyvar_result* result, size_t index,
                                                   const char** name, int* state);

/* On the host (tallyvar_verify, tallyvar_verify_file): the adapter whose MAC
 * made host.macaddress the same: its interface index, description (UTF-8,
 * the platform's text) and MAC (12 upper-case hex digits). Any out-pointer
 * may be null. TALLYVAR_E_NOT_FOUND when no adapter's MAC matched, and always
 * against a fingerprint; also TALLYVAR_E_NULL, TALLYVAR_E_HANDLE,
 * TALLYVAR_E_NO_TERMS. Any thread. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_result_adapter(const tallyvar_result* result, unsigned* index,
                                                      const char** description, const char** mac);

/* --- this host ------------------------------------------------------------- */

/* This host's fingerprint, exactly as the fingerprint window shows it: the
 * lines "FINGERPRINT:[", the sealed text and "]", joined by CR LF, so that
 * an application can offer "copy your machine code" itself (Windows builds).
 * Written NUL-terminated to buffer (size bytes); *length (when not null)
 * receives its length without the NUL. With a buffer too small, or null with
 * size 0, nothing is written, *length tells the size needed less one, and the
 * status is TALLYVAR_E_BUFFER. Each call gathers afresh (a new host.fpguid
 * and host.fpdate every time), so the next text may be a few bytes longer
 * than the size a call told: give room to spare, or call again while the
 * status is TALLYVAR_E_BUFFER with the size the last call told. Returns
 *   TALLYVAR_OK, TALLYVAR_E_NULL (buffer null with a size),
 *   TALLYVAR_E_BUFFER,
 *   TALLYVAR_E_HOST         a fact could not be read, as the window would say
 *   TALLYVAR_E_UNSUPPORTED  not a Windows build
 *   TALLYVAR_E_MEMORY.
 * Any thread: calls that read this host's facts run one at a time inside the
 * library. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_host_fingerprint(char* buffer, size_t size, size_t* length);

/* --- activation (interface version 2) ------------------------------------- */

/* What the vendor's licence desk answered: a licence, or its refusal. */
typedef struct tallyvar_activation tallyvar_activation;

/* Activates this host at the vendor's licence desk (Windows builds): gathers
 * and seals this host's facts as the fingerprint window does, posts them
 * with code (the activation code from the order, NUL-terminated ASCII) to
 * the desk at server (NUL-terminated UTF-8, "https://HOST[:PORT][/PATH]";
 * the call is POST PATH/api/v1/activations, through the proxy of the
 * system's Internet settings, and follows no redirect), and verifies the
 * licence the desk sends back with verifier against this host's facts, as
 * tallyvar_verify does. The library stores nothing and keeps no copy of the
 * code: storing the licence (tallyvar_activation_licence) is the
 * application's. A machine the desk knows gets its licence again without
 * taking another seat, so calling again is safe. Returns, with *activation
 * made (free it with tallyvar_activation_free):
 *   TALLYVAR_OK                  the desk sent a licence, valid here
 *   a TALLYVAR_LICENCE_* verdict the desk sent a licence that is not valid here
 *   TALLYVAR_ACTIVATION_REFUSED  the desk refused
 * or an error, with *activation null:
 *   TALLYVAR_E_NULL, TALLYVAR_E_HANDLE, TALLYVAR_E_NO_KEY, TALLYVAR_E_NO_PRODUCT,
 *   TALLYVAR_E_ARGUMENT     server is no http:// or https:// URL to post to
 *                           (or holds a user name, password, query or
 *                           fragment), or code is empty, longer than 64
 *                           bytes, or holds a space or a byte that is not
 *                           printable ASCII
 *   TALLYVAR_E_HOST         a fact of this host could not be read
 *   TALLYVAR_E_UNREACHABLE, TALLYVAR_E_DESK_ANSWER,
 *   TALLYVAR_E_UNSUPPORTED  not a Windows build
 *   TALLYVAR_E_MEMORY.
 * Blocks until the desk answers or a time limit runs out (about two minutes
 * at the most). Any thread; the verifier may be shared as for verifying.
 * Calls that read this host's facts run one at a time inside the library. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_activate(const tallyvar_verifier* verifier, const char* server,
                                                const char* code, tallyvar_activation** activation);

/* Frees an activation; null is allowed and does nothing. Returns
 *   TALLYVAR_OK, TALLYVAR_E_HANDLE (nothing freed).
 * Not while another thread uses the activation. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_activation_free(tallyvar_activation* activation);

/* The status tallyvar_activate returned with this activation; or
 * TALLYVAR_E_NULL, TALLYVAR_E_HANDLE. Any thread. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_activation_status(const tallyvar_activation* activation);

/* The licence text the desk sent, NUL-terminated, owned by the activation,
 * *length bytes (length may be null), whatever its verdict. Returns
 *   TALLYVAR_OK, TALLYVAR_E_NULL, TALLYVAR_E_HANDLE,
 *   TALLYVAR_E_NOT_FOUND  the desk refused: there is no licence.
 * Any thread. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_activation_licence(const tallyvar_activation* activation,
                                                          const char** licence, size_t* length);

/* What the desk judged with the licence: the machine's number in its
 * register, whether it knew the machine already (1: no seat taken; 0: a new
 * machine took a seat), and the seats of the order in use and in all. Any
 * out-pointer may be null. Returns
 *   TALLYVAR_OK, TALLYVAR_E_NULL, TALLYVAR_E_HANDLE,
 *   TALLYVAR_E_NOT_FOUND  the desk refused.
 * Any thread. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_activation_machine(const tallyvar_activation* activation,
                                                          int64_t* machine, int* known, int64_t* seats_used,
                                                          int64_t* seats);

/* Why the desk refused: *name, its error name (1 to 32 of a-z, 0-9 and '-',
 * such as "seat-limit", "no-record", "ended", "rate-limit"), and *message,
 * the desk's own words (UTF-8 from the network, not ours: escape them before
 * printing them where they could be taken for your own output). Either
 * out-pointer may be null; both are owned by the activation. Returns
 *   TALLYVAR_OK, TALLYVAR_E_NULL, TALLYVAR_E_HANDLE,
 *   TALLYVAR_E_NOT_FOUND  the desk did not refuse.
 * Any thread. */
TALLYVAR_API int TALLYVAR_CALL tallyvar_activation_refusal(const tallyvar_activation* activation,
                                                          const char** name, const char** message);

#ifdef __cplusplus
}
#endif

#endif /* TALLYVAR_H_ */
