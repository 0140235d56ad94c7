#include "collector/khostfingerprint.h"

#include "collector/ktallyvar.h"
#include "container/klicencefile.h"
#include "foundation/kstring.h"

namespace {

const int kFingerprintMode = 1;

}  // namespace

bool KHostFingerPrint::Build(KTallyvar& collection, KString& result) {
  KLicenceFile container("", nullptr, kFingerprintMode);
  char value[KTallyvar::kValueSize];
  bool truncated = false;
  for (const char* name = collection.GetFirstKey(value, &truncated); name != nullptr;
       name = collection.GetNextKey(value, &truncated)) {
    if (truncated) return false;
    const KString key = KString(kFingerprintKeyPrefix) + name;
    if (container.SetKey(key.CStr(), value) != 0) return false;
  }
  char* text = nullptr;
  if (container.Serialize(&text) != 0) {
    delete[] text;
    return false;
  }
  result.Assign(KString(text));
  delete[] text;
  return true;
}
