#include "collector/khostfingerprint.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "collector/ktallyvar.h"
#include "container/klicencefile.h"
#include "foundation/kstring.h"

namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;

// Reads a fingerprint back in mode 1 and lists its keys in document order.
Keys ReadBack(const KString& fingerprint) {
  KLicenceFile reader("", nullptr, 1);
  EXPECT_EQ(0, reader.Deserialize(fingerprint.CStr(), fingerprint.Length()));
  Keys keys;
  tallyvar::container::AppendKeys(reader, &keys);
  return keys;
}

TEST(KHostFingerPrint, CopiesEveryKeyUnderHostPrefixInOrder) {
  KTallyvar collection;
  collection.SetKey("fpguid", "{2F1A9C3E-7B44-4D2A-9E61-0C5B8D7F3A12}");
  collection.SetKey("fpdate", "2026-12-15 10:51:45");
  collection.SetKey("hostname", "WS-ACCOUNTS-07");
  collection.SetKey("productkey", "");
  collection.SetKey("macaddress", "00-1A-2B-3C-4D-5E");
  collection.SetKey("hostname", "WS-ACCOUNTS-08");  // replaced in place

  KHostFingerPrint builder;
  KString fingerprint("unchanged");
  ASSERT_TRUE(builder.Build(collection, fingerprint));
  const Keys expected = {{"host.fpguid", "{2F1A9C3E-7B44-4D2A-9E61-0C5B8D7F3A12}"},
                         {"host.fpdate", "2026-12-15 10:51:45"},
                         {"host.hostname", "WS-ACCOUNTS-08"},
                         {"host.productkey", ""},
                         {"host.macaddress", "00-1A-2B-3C-4D-5E"}};
  EXPECT_EQ(expected, ReadBack(fingerprint));

  // Each call seals afresh, with the same text for the same keys.
  KString again;
  ASSERT_TRUE(builder.Build(collection, again));
  EXPECT_STREQ(fingerprint.CStr(), again.CStr());
}

TEST(KHostFingerPrint, EmptyCollectionFailsAndLeavesResult) {
  KTallyvar collection;
  KHostFingerPrint builder;
  KString result("unchanged");
  EXPECT_FALSE(builder.Build(collection, result));
  EXPECT_STREQ("unchanged", result.CStr());
}

// A value at the buffer's limit goes in whole; one byte more would have to be
// cut, and a cut fact is refused rather than sealed.
TEST(KHostFingerPrint, ValuesBeyondTheBufferAreRefused) {
  const std::string fits(KTallyvar::kValueSize - 1, 'f');
  KTallyvar ok;
  ok.SetKey("hostname", fits.c_str());
  KHostFingerPrint builder;
  KString result;
  ASSERT_TRUE(builder.Build(ok, result));
  EXPECT_EQ((Keys{{"host.hostname", fits}}), ReadBack(result));

  for (const size_t length : {static_cast<size_t>(KTallyvar::kValueSize), size_t{4096}}) {
    SCOPED_TRACE("value length " + std::to_string(length));
    KTallyvar collection;
    collection.SetKey("fpguid", "{G}");
    collection.SetKey("hostname", std::string(length, 'h').c_str());
    KString untouched("unchanged");
    EXPECT_FALSE(builder.Build(collection, untouched));
    EXPECT_STREQ("unchanged", untouched.CStr());
  }
}

}  // namespace
