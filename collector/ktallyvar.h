// KTallyvar: the collector of host facts.
//
// The facts live in an in-memory XML document
//   <collection><keys><key name="..." value="..."/>...</keys></collection>
// in the order of their first SetKey. The document is never written out; the
// fingerprint builder reads it back through GetFirstKey/GetNextKey.
//
// The cursor is shared between SetKey's search and the key walk, so a walk
// must not be interleaved with SetKey. One thread at a time.
//
// Gather (Windows) fills the collection with the five host facts, in a fixed
// order: fpguid, fpdate, hostname, productkey, macaddress. Its contract, which
// the window and `tallyvar collect` share:
//   mode kGatherStrict   stops at the first fact that fails, returns
//                        kGatherFactFailed and names the fact (GetFailedKey);
//   any other mode       (kGatherLenient) stores kNotAvailable for a failed
//                        fact and goes on, so it returns kGathered.
// Whoever reports a failure uses the texts below: GatherFailedText for a
// failed fact, kPackagingFailedText when the gathered facts cannot be sealed.
#ifndef TALLYVAR_COLLECTOR_KTALLYVAR_H_
#define TALLYVAR_COLLECTOR_KTALLYVAR_H_

#include <string>

class TiXmlDocument;
class TiXmlElement;

class KTallyvar {
 public:
  // Size of the value buffer that GetFirstKey/GetNextKey fill, terminator
  // included. Longer values are cut to kValueSize - 1 bytes.
  static const int kValueSize = 256;
  static const int kFailedKeySize = 256;

  // Gather's modes and results (see the top of this file).
  static constexpr unsigned char kGatherLenient = 0;
  static constexpr unsigned char kGatherStrict = 1;
  static constexpr int kGathered = 0;
  static constexpr int kGatherFactFailed = 4;
  // The value a lenient Gather stores for a fact it cannot read.
  static constexpr const char* kNotAvailable = "n/a";
  // The report of a fingerprint that was gathered but could not be sealed.
  static constexpr const char* kPackagingFailedText = "Information Collect Failed: (Packaging Failed)";

  KTallyvar();
  virtual ~KTallyvar();
  KTallyvar(const KTallyvar&) = delete;
  KTallyvar& operator=(const KTallyvar&) = delete;

  // Stores value (null: the empty text) under name, replacing the value of an
  // existing key in place or appending a new key. Names compare exactly.
  // Returns 0 on success, 1 for a null name, 2 when the document has no
  // "keys" element (cannot happen with the built-in template). The cursor
  // rests on the replaced key, or is null after an append.
  int SetKey(const char* name, const char* value);

  // Moves the cursor to the first key (GetNextKey: to the next sibling) and
  // returns its name, or null at the end / without a document. When value is
  // not null and a key was found, copies the key's value into value, which
  // must hold kValueSize bytes: a longer value is cut to kValueSize - 1 bytes
  // and *truncated (when given) says so. The name stays valid until the
  // document changes.
  const char* GetFirstKey(char* value, bool* truncated = nullptr);
  const char* GetNextKey(char* value, bool* truncated = nullptr);

  // The key at which the last strict Gather failed; "" otherwise. Never null.
  const char* GetFailedKey() const;

#ifdef _WIN32
  // Gathers the host facts (implemented with the platform probes): kGathered,
  // or kGatherFactFailed when a strict Gather stopped at a fact.
  int Gather(unsigned char mode);
#endif

 private:
  // For Gather: records the key that a strict gathering failed on (cut to
  // kFailedKeySize - 1 bytes); null empties it.
  void SetFailedKey(const char* name);
  const char* ReadCursor(char* value, bool* truncated) const;

  TiXmlDocument* document_;
  TiXmlElement* cursor_;
  char failedKey_[kFailedKeySize];
};

// The report of a strict Gather that stopped at `failedKey`:
// "Information Collect Failed (<key>)".
std::string GatherFailedText(const char* failedKey);

#endif  // TALLYVAR_COLLECTOR_KTALLYVAR_H_
