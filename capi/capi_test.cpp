// The C interface as an application meets it: through the shared library's
// exported calls only, with keys and licences made at test time.
#include "capi/tallyvar.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "container/klicencefile.h"
#include "licence/revocation.h"
#include "licence/testing/licencekit.h"

namespace {

using namespace licencekit;

// A sealed fingerprint text of facts, as the window's sealing writes it.
std::string Seal(const Keys& facts) {
  KLicenceFile container("", nullptr, 1);
  for (const auto& [name, value] : facts) EXPECT_EQ(kLicenceSuccess, container.SetKey(name.c_str(), value.c_str()));
  char* text = nullptr;
  EXPECT_EQ(kLicenceSuccess, container.Serialize(&text));
  std::string sealed = text != nullptr ? text : "";
  delete[] text;
  return sealed;
}

// The window's three lines.
std::string Framed(const std::string& sealed) { return "FINGERPRINT:[\r\n" + sealed + "\r\n]"; }

// Owners of the two handles, so that a failing assertion frees them too.
struct Verifier {
  tallyvar_verifier* v = nullptr;
  Verifier() { EXPECT_EQ(TALLYVAR_OK, tallyvar_verifier_new(&v)); }
  ~Verifier() { EXPECT_EQ(TALLYVAR_OK, tallyvar_verifier_free(v)); }
};
struct Result {
  tallyvar_result* r = nullptr;
  ~Result() { EXPECT_EQ(TALLYVAR_OK, tallyvar_result_free(r)); }
};

// A vendor, a licence issued by it for the kit's fingerprint, and a verifier
// that holds the vendor's key and expects the licence's product at a time
// within its dates.
class CapiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string pem = vendor.pub.Pem();
    ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_add_key(verifier.v, pem.data(), pem.size()));
    ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_set_product(verifier.v, "Tallyvar Reports"));
    ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_set_time(verifier.v, Stamp("20270601-000000")));
  }

  int Verify(const std::string& licence, const std::string& fingerprint, Result* result) {
    return tallyvar_verify_fingerprint(verifier.v, licence.data(), licence.size(), fingerprint.data(),
                                       fingerprint.size(), &result->r);
  }

  Vendor vendor;
  Verifier verifier;
  const std::string licence = vendor.Issue();
  const std::string fingerprint = Framed(Seal(Fingerprint()));
};

TEST_F(CapiTest, AValidLicenceShowsItsTermsAndFacts) {
  Result result;
  ASSERT_EQ(TALLYVAR_OK, Verify(licence, fingerprint, &result));
  EXPECT_EQ(TALLYVAR_OK, tallyvar_result_status(result.r));

  const char* text = nullptr;
  ASSERT_EQ(TALLYVAR_OK, tallyvar_result_features(result.r, &text));
  EXPECT_STREQ("audit,export", text);
  ASSERT_EQ(TALLYVAR_OK, tallyvar_result_customer(result.r, &text));
  EXPECT_STREQ("Example Ltd", text);
  ASSERT_EQ(TALLYVAR_OK, tallyvar_result_product(result.r, &text));
  EXPECT_STREQ("Tallyvar Reports", text);
  ASSERT_EQ(TALLYVAR_OK, tallyvar_result_serial(result.r, &text));
  EXPECT_EQ(32u, std::strlen(text));
  int64_t when = 0;
  ASSERT_EQ(TALLYVAR_OK, tallyvar_result_expires(result.r, &when));
  EXPECT_EQ(Stamp("20280229-235959"), when);
  ASSERT_EQ(TALLYVAR_OK, tallyvar_result_not_before(result.r, &when));
  EXPECT_EQ(Stamp("20270301-120000"), when);

  EXPECT_EQ(1, tallyvar_result_has_feature(result.r, "export"));
  EXPECT_EQ(1, tallyvar_result_has_feature(result.r, "audit"));
  EXPECT_EQ(0, tallyvar_result_has_feature(result.r, "expor"));
  EXPECT_EQ(0, tallyvar_result_has_feature(result.r, ""));

  const char* names[] = {"host.hostname", "host.productkey", "host.macaddress"};
  for (size_t i = 0; i < TALLYVAR_FACT_COUNT; ++i) {
    const char* name = nullptr;
    int state = -1;
    ASSERT_EQ(TALLYVAR_OK, tallyvar_result_fact(result.r, i, &name, &state));
    EXPECT_STREQ(names[i], name);
    EXPECT_EQ(TALLYVAR_FACT_SAME, state) << name;
  }
  EXPECT_EQ(TALLYVAR_E_NOT_FOUND, tallyvar_result_fact(result.r, TALLYVAR_FACT_COUNT, nullptr, nullptr));
  // Against a fingerprint no adapter is named: it holds one MAC.
  EXPECT_EQ(TALLYVAR_E_NOT_FOUND, tallyvar_result_adapter(result.r, nullptr, nullptr, nullptr));
  EXPECT_EQ(TALLYVAR_E_NOT_FOUND, tallyvar_result_key_id(result.r, &text));
}

TEST_F(CapiTest, EachVerdictInTheOrderOfTheChecks) {
  Vendor other;
  LicenceTerms perpetual = Terms();
  perpetual.perpetual = true;
  LicenceTerms otherProduct = Terms();
  otherProduct.product = "Tallyvar Audit";
  Keys otherMachine = Fingerprint();
  otherMachine[4].second = "02005E102030";
  std::string altered = licence;
  altered[altered.find("holder=Example") + 7] = 'F';
  const std::string pem = other.pub.Pem();

  const struct {
    const char* what;
    std::string licence;
    std::string fingerprint;
    int64_t now;
    int status;
    bool terms;
  } cases[] = {
      {"valid", licence, fingerprint, Stamp("20270601-000000"), TALLYVAR_OK, true},
      {"perpetual, long after", vendor.Issue(perpetual), fingerprint, Stamp("20991231-000000"), TALLYVAR_OK, true},
      {"truncated", licence.substr(0, licence.size() / 2), fingerprint, Stamp("20270601-000000"),
       TALLYVAR_LICENCE_UNREADABLE, false},
      {"another vendor's", other.Issue(), fingerprint, Stamp("20270601-000000"), TALLYVAR_LICENCE_UNKNOWN_KEY,
       false},
      {"altered", altered, fingerprint, Stamp("20270601-000000"), TALLYVAR_LICENCE_FORGED, false},
      {"another product", vendor.Issue(otherProduct), fingerprint, Stamp("20270601-000000"),
       TALLYVAR_LICENCE_OTHER_PRODUCT, true},
      {"before its start", licence, fingerprint, Stamp("20270301-115959"), TALLYVAR_LICENCE_NOT_YET_VALID, true},
      {"after its end", licence, fingerprint, Stamp("20280301-000000"), TALLYVAR_LICENCE_EXPIRED, true},
      {"another machine", licence, Seal(otherMachine), Stamp("20270601-000000"), TALLYVAR_LICENCE_OTHER_MACHINE,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_set_time(verifier.v, c.now));
    Result result;
    EXPECT_EQ(c.status, Verify(c.licence, c.fingerprint, &result));
    ASSERT_NE(nullptr, result.r);
    EXPECT_EQ(c.status, tallyvar_result_status(result.r));
    const char* product = nullptr;
    EXPECT_EQ(c.terms ? TALLYVAR_OK : TALLYVAR_E_NO_TERMS, tallyvar_result_product(result.r, &product));
    // Only a valid licence grants a feature.
    EXPECT_EQ(c.status == TALLYVAR_OK ? 1 : 0, tallyvar_result_has_feature(result.r, "export"));
  }

  // The key a licence of an unknown key names, so the application can say which.
  Result unknown;
  const std::string foreign = other.Issue();
  ASSERT_EQ(TALLYVAR_LICENCE_UNKNOWN_KEY, Verify(foreign, fingerprint, &unknown));
  const char* keyId = nullptr;
  ASSERT_EQ(TALLYVAR_OK, tallyvar_result_key_id(unknown.r, &keyId));
  EXPECT_EQ(other.pub.KeyId(), keyId);
  // ... which, once given, verifies it.
  ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_add_key(verifier.v, pem.data(), pem.size()));
  Result known;
  EXPECT_EQ(TALLYVAR_OK, Verify(foreign, fingerprint, &known));
}

TEST_F(CapiTest, AnotherMachineNamesTheFactThatChanged) {
  Keys changed = Fingerprint();
  changed[2].second = "WS-0999";
  Result result;
  ASSERT_EQ(TALLYVAR_LICENCE_OTHER_MACHINE, Verify(licence, Seal(changed), &result));
  int states[TALLYVAR_FACT_COUNT];
  for (size_t i = 0; i < TALLYVAR_FACT_COUNT; ++i)
    ASSERT_EQ(TALLYVAR_OK, tallyvar_result_fact(result.r, i, nullptr, &states[i]));
  EXPECT_EQ(TALLYVAR_FACT_CHANGED, states[0]);
  EXPECT_EQ(TALLYVAR_FACT_SAME, states[1]);
  EXPECT_EQ(TALLYVAR_FACT_SAME, states[2]);
}

TEST_F(CapiTest, ARevocationListCountsOnlyWhenItsKeyIsHeld) {
  Result first;
  ASSERT_EQ(TALLYVAR_OK, Verify(licence, fingerprint, &first));
  const char* serial = nullptr;
  ASSERT_EQ(TALLYVAR_OK, tallyvar_result_serial(first.r, &serial));

  std::string list, error;
  ASSERT_TRUE(IssueRevocationList(Stamp("20270501-000000"), {serial}, vendor.key, &list, &error)) << error;
  ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_set_revocation_list(verifier.v, list.data(), list.size()));
  Result revoked;
  EXPECT_EQ(TALLYVAR_LICENCE_REVOKED, Verify(licence, fingerprint, &revoked));
  const char* customer = nullptr;
  EXPECT_EQ(TALLYVAR_OK, tallyvar_result_customer(revoked.r, &customer));

  // A list that fails leaves the one before in force: deleting a line or
  // signing an empty list with another key undoes nothing.
  Vendor other;
  std::string foreign;
  ASSERT_TRUE(IssueRevocationList(Stamp("20270501-000000"), {}, other.key, &foreign, &error)) << error;
  std::string cut = list;
  cut.erase(cut.find("serial="), 40);
  for (const std::string& bad : {foreign, cut, list.substr(0, 20), std::string()})
    EXPECT_EQ(TALLYVAR_E_REVOCATION_LIST, tallyvar_verifier_set_revocation_list(verifier.v, bad.data(), bad.size()));
  Result still;
  EXPECT_EQ(TALLYVAR_LICENCE_REVOKED, Verify(licence, fingerprint, &still));

  // Checked against the keys held when it is set.
  Verifier empty;
  EXPECT_EQ(TALLYVAR_E_NO_KEY, tallyvar_verifier_set_revocation_list(empty.v, list.data(), list.size()));
}

TEST_F(CapiTest, TheClockSetBackBehindTheLastSeenTime) {
  ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_set_last_seen(verifier.v, Stamp("20270603-000001")));
  Result back;
  EXPECT_EQ(TALLYVAR_LICENCE_CLOCK_SET_BACK, Verify(licence, fingerprint, &back));
  ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_set_last_seen(verifier.v, Stamp("20270602-000000")));
  Result withinADay;
  EXPECT_EQ(TALLYVAR_OK, Verify(licence, fingerprint, &withinADay));
}

// Any 64-bit time is a time: a last-seen or a clock at either end of the
// range is judged, never wrapped round.
TEST_F(CapiTest, TimesAtTheEndsOfTheirRangeAreJudged) {
  const int64_t june = Stamp("20270601-000000");
  const int64_t lowest = TALLYVAR_CLOCK + 1, highest = INT64_MAX;
  const struct {
    int64_t now;
    int64_t lastSeen;
    int status;
  } cases[] = {
      {june, lowest, TALLYVAR_OK},
      {june, lowest + 1, TALLYVAR_OK},
      {june, highest, TALLYVAR_LICENCE_CLOCK_SET_BACK},
      {lowest, highest, TALLYVAR_LICENCE_CLOCK_SET_BACK},
      {lowest, lowest, TALLYVAR_LICENCE_NOT_YET_VALID},
      {highest, lowest, TALLYVAR_LICENCE_EXPIRED},
      {highest, highest, TALLYVAR_LICENCE_EXPIRED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "now " << c.now << ", last seen " << c.lastSeen);
    ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_set_time(verifier.v, c.now));
    ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_set_last_seen(verifier.v, c.lastSeen));
    Result result;
    EXPECT_EQ(c.status, Verify(licence, fingerprint, &result));
  }
}

TEST_F(CapiTest, AFingerprintInEveryFormItTravelsIn) {
  const std::string sealed = Seal(Fingerprint());
  std::string utf16 = "\xFF\xFE";
  for (const char c : Framed(sealed)) utf16 += std::string(1, c) + '\0';
  for (const std::string& form : {sealed, Framed(sealed), "\xEF\xBB\xBF" + Framed(sealed) + "\n", utf16}) {
    Result result;
    EXPECT_EQ(TALLYVAR_OK, Verify(licence, form, &result)) << form;
  }
  for (const std::string& bad : {std::string(), std::string("FINGERPRINT:[\r\n]"), sealed.substr(0, 30),
                                 sealed + "A", std::string(2 << 20, 'A')}) {
    Result result;
    EXPECT_EQ(TALLYVAR_E_FINGERPRINT, Verify(licence, bad, &result)) << bad.substr(0, 40);
    EXPECT_EQ(nullptr, result.r);
  }
}

TEST_F(CapiTest, EveryCutOfALicenceAndAHugeOneAreUnreadable) {
  for (size_t size = 0; size < licence.size(); ++size) {
    // A licence may end without its last line end: those two cuts are whole.
    if (size + 1 == licence.size()) continue;
    Result result;
    ASSERT_EQ(TALLYVAR_LICENCE_UNREADABLE, Verify(licence.substr(0, size), fingerprint, &result)) << size;
  }
  std::string huge = licence;
  huge.resize(64 << 20, '\n');
  Result result;
  EXPECT_EQ(TALLYVAR_LICENCE_UNREADABLE, Verify(huge, fingerprint, &result));
}

TEST_F(CapiTest, NullPointersAndWrongHandlesGiveAStatus) {
  Result valid;
  ASSERT_EQ(TALLYVAR_OK, Verify(licence, fingerprint, &valid));
  tallyvar_result* out = nullptr;
  const char* text = nullptr;
  int64_t when = 0;
  // A result where a verifier belongs and the reverse, as ctypes or
  // P/Invoke let a caller pass.
  auto* asVerifier = reinterpret_cast<tallyvar_verifier*>(valid.r);
  auto* asResult = reinterpret_cast<tallyvar_result*>(verifier.v);
  const char* fp = fingerprint.c_str();
  const struct {
    const char* call;
    int status;
    int expected;
  } cases[] = {
      {"verifier_new(null)", tallyvar_verifier_new(nullptr), TALLYVAR_E_NULL},
      {"add_key(null verifier)", tallyvar_verifier_add_key(nullptr, "x", 1), TALLYVAR_E_NULL},
      {"add_key(null text)", tallyvar_verifier_add_key(verifier.v, nullptr, 0), TALLYVAR_E_NULL},
      {"add_key(result)", tallyvar_verifier_add_key(asVerifier, "x", 1), TALLYVAR_E_HANDLE},
      {"add_key_file(null path)", tallyvar_verifier_add_key_file(verifier.v, nullptr), TALLYVAR_E_NULL},
      {"set_product(null)", tallyvar_verifier_set_product(verifier.v, nullptr), TALLYVAR_E_NULL},
      {"set_product(result)", tallyvar_verifier_set_product(asVerifier, "x"), TALLYVAR_E_HANDLE},
      {"any_product(null)", tallyvar_verifier_any_product(nullptr), TALLYVAR_E_NULL},
      {"set_revocation_list(null)", tallyvar_verifier_set_revocation_list(verifier.v, nullptr, 0),
       TALLYVAR_E_NULL},
      {"set_time(result)", tallyvar_verifier_set_time(asVerifier, 0), TALLYVAR_E_HANDLE},
      {"set_last_seen(null)", tallyvar_verifier_set_last_seen(nullptr, 0), TALLYVAR_E_NULL},
      {"verifier_free(result)", tallyvar_verifier_free(asVerifier), TALLYVAR_E_HANDLE},
      {"verify_fingerprint(null verifier)",
       tallyvar_verify_fingerprint(nullptr, licence.data(), licence.size(), fp, 1, &out), TALLYVAR_E_NULL},
      {"verify_fingerprint(result)",
       tallyvar_verify_fingerprint(asVerifier, licence.data(), licence.size(), fp, 1, &out), TALLYVAR_E_HANDLE},
      {"verify_fingerprint(null licence)", tallyvar_verify_fingerprint(verifier.v, nullptr, 0, fp, 1, &out),
       TALLYVAR_E_NULL},
      {"verify_fingerprint(null fingerprint)",
       tallyvar_verify_fingerprint(verifier.v, licence.data(), licence.size(), nullptr, 0, &out),
       TALLYVAR_E_NULL},
      {"verify_fingerprint(null out)",
       tallyvar_verify_fingerprint(verifier.v, licence.data(), licence.size(), fp, 1, nullptr), TALLYVAR_E_NULL},
      {"verify_file_fingerprint(null path)", tallyvar_verify_file_fingerprint(verifier.v, nullptr, fp, 1, &out),
       TALLYVAR_E_NULL},
      {"verify(null licence)", tallyvar_verify(verifier.v, nullptr, 0, &out), TALLYVAR_E_NULL},
      {"verify_file(result)", tallyvar_verify_file(asVerifier, "x", &out), TALLYVAR_E_HANDLE},
      {"result_status(null)", tallyvar_result_status(nullptr), TALLYVAR_E_NULL},
      {"result_status(verifier)", tallyvar_result_status(asResult), TALLYVAR_E_HANDLE},
      {"result_features(verifier)", tallyvar_result_features(asResult, &text), TALLYVAR_E_HANDLE},
      {"result_features(null out)", tallyvar_result_features(valid.r, nullptr), TALLYVAR_E_NULL},
      {"result_customer(null)", tallyvar_result_customer(nullptr, &text), TALLYVAR_E_NULL},
      {"result_expires(null out)", tallyvar_result_expires(valid.r, nullptr), TALLYVAR_E_NULL},
      {"result_not_before(verifier)", tallyvar_result_not_before(asResult, &when), TALLYVAR_E_HANDLE},
      {"result_key_id(null out)", tallyvar_result_key_id(valid.r, nullptr), TALLYVAR_E_NULL},
      {"result_has_feature(null name)", tallyvar_result_has_feature(valid.r, nullptr), TALLYVAR_E_NULL},
      {"result_has_feature(verifier)", tallyvar_result_has_feature(asResult, "export"), TALLYVAR_E_HANDLE},
      {"result_fact(verifier)", tallyvar_result_fact(asResult, 0, nullptr, nullptr), TALLYVAR_E_HANDLE},
      {"result_adapter(null)", tallyvar_result_adapter(nullptr, nullptr, nullptr, nullptr), TALLYVAR_E_NULL},
      {"result_free(verifier)", tallyvar_result_free(asResult), TALLYVAR_E_HANDLE},
      {"host_fingerprint(null buffer, size 8)", tallyvar_host_fingerprint(nullptr, 8, nullptr), TALLYVAR_E_NULL},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, c.status) << c.call;
  EXPECT_EQ(nullptr, out);
  // A failed verify leaves no stale pointer behind for the caller to free.
  int dummy = 0;
  out = reinterpret_cast<tallyvar_result*>(&dummy);
  EXPECT_EQ(TALLYVAR_E_HANDLE, tallyvar_verify_fingerprint(asVerifier, licence.data(), licence.size(), fp, 1, &out));
  EXPECT_EQ(nullptr, out);
  // Freeing null is allowed, as free() allows it.
  EXPECT_EQ(TALLYVAR_OK, tallyvar_verifier_free(nullptr));
  EXPECT_EQ(TALLYVAR_OK, tallyvar_result_free(nullptr));
  // Neither handle was harmed by the calls of the wrong kind.
  Result again;
  EXPECT_EQ(TALLYVAR_OK, Verify(licence, fingerprint, &again));
  EXPECT_EQ(TALLYVAR_OK, tallyvar_result_status(valid.r));
}

TEST_F(CapiTest, InvalidUtf8IsRefusedAsAnArgument) {
  const char* bad[] = {"\xFF", "abc\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"};
  for (const char* text : bad) {
    EXPECT_EQ(TALLYVAR_E_ARGUMENT, tallyvar_verifier_set_product(verifier.v, text)) << text;
    EXPECT_EQ(TALLYVAR_E_ARGUMENT, tallyvar_verifier_add_key_file(verifier.v, text)) << text;
    EXPECT_EQ(TALLYVAR_E_ARGUMENT, tallyvar_verifier_set_revocation_list_file(verifier.v, text)) << text;
    tallyvar_result* out = nullptr;
    EXPECT_EQ(TALLYVAR_E_ARGUMENT, tallyvar_verify_file_fingerprint(verifier.v, text, "x", 1, &out)) << text;
  }
  EXPECT_EQ(TALLYVAR_E_ARGUMENT, tallyvar_verifier_set_product(verifier.v, ""));
  Result valid;
  ASSERT_EQ(TALLYVAR_OK, Verify(licence, fingerprint, &valid));
  EXPECT_EQ(TALLYVAR_E_ARGUMENT, tallyvar_result_has_feature(valid.r, "exp\xFF"));
  // Well-formed UTF-8 beyond ASCII is a product like any other (and names
  // none that a licence can carry).
  ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_set_product(verifier.v, "Tallyv\xC3\xA4r \xF0\x9F\x93\x8A"));
  Result other;
  EXPECT_EQ(TALLYVAR_LICENCE_OTHER_PRODUCT, Verify(licence, fingerprint, &other));
}

// One verifier that no thread changes serves threads that only verify.
TEST_F(CapiTest, OneVerifierServesSeveralThreads) {
  LicenceTerms otherProduct = Terms();
  otherProduct.product = "Tallyvar Audit";
  const std::string refused = vendor.Issue(otherProduct);
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < wrong.size(); ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        const std::string& text = (i + t) % 2 == 0 ? licence : refused;
        tallyvar_result* result = nullptr;
        const int status = tallyvar_verify_fingerprint(verifier.v, text.data(), text.size(), fingerprint.data(),
                                                       fingerprint.size(), &result);
        if (status != (&text == &licence ? TALLYVAR_OK : TALLYVAR_LICENCE_OTHER_PRODUCT)) ++wrong[t];
        tallyvar_result_free(result);
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < wrong.size(); ++t) EXPECT_EQ(0, wrong[t]) << "thread " << t;
}

TEST(CapiVerifier, RefusesToVerifyUntilItHasAKeyAndAProduct) {
  Vendor vendor;
  const std::string licence = vendor.Issue();
  const std::string fingerprint = Seal(Fingerprint());
  const std::string pem = vendor.pub.Pem();
  Verifier verifier;
  tallyvar_result* out = nullptr;
  auto verify = [&] {
    return tallyvar_verify_fingerprint(verifier.v, licence.data(), licence.size(), fingerprint.data(),
                                       fingerprint.size(), &out);
  };
  EXPECT_EQ(TALLYVAR_E_NO_KEY, verify());
  ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_add_key(verifier.v, pem.data(), pem.size()));
  EXPECT_EQ(TALLYVAR_E_NO_PRODUCT, verify());
  ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_any_product(verifier.v));
  ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_set_time(verifier.v, Stamp("20270601-000000")));
  EXPECT_EQ(TALLYVAR_OK, verify());
  EXPECT_EQ(TALLYVAR_OK, tallyvar_result_free(out));
}

TEST(CapiVerifier, RefusesTextsThatAreNoPublicKey) {
  Vendor vendor;
  const std::string pem = vendor.pub.Pem();
  const std::string privatePem = vendor.key.Pem(nullptr);
  std::string padded = pem;
  padded.resize(1 << 20, '\n');
  Verifier verifier;
  for (const std::string& bad : {std::string(), pem.substr(0, pem.size() / 2), privatePem, padded,
                                 std::string("\xFF\xFE\x00\x01", 4)})
    EXPECT_EQ(TALLYVAR_E_KEY, tallyvar_verifier_add_key(verifier.v, bad.data(), bad.size())) << bad.size();
}

#ifdef _WIN32
std::wstring Wide(const std::string& text) {
  std::wstring out(text.size() + 1, L'\0');
  out.resize(static_cast<size_t>(
                 MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], static_cast<int>(out.size()))) - 1);
  return out;
}
#endif

// A file by its UTF-8 name, whatever the code page (Windows: its UTF-16 name).
std::FILE* OpenUtf8(const std::string& path, const char* mode) {
#ifdef _WIN32
  return _wfopen(Wide(path).c_str(), Wide(mode).c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

void RemoveUtf8(const std::string& path) {
#ifdef _WIN32
  _wremove(Wide(path).c_str());
#else
  std::remove(path.c_str());
#endif
}

// Files named by UTF-8 paths, beyond ASCII too.
TEST(CapiFiles, ReadsKeysAndLicencesFromFiles) {
  Vendor vendor;
  const std::string dir = ::testing::TempDir();
  const std::string keyPath = dir + "capi-vendor-\xC3\xA9.pub", licencePath = dir + "capi-licence-\xC3\xA9.txt";
  auto write = [](const std::string& path, const std::string& text) {
    std::FILE* file = OpenUtf8(path, "wb");
    ASSERT_NE(nullptr, file) << path;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  };
  write(keyPath, vendor.pub.Pem());
  write(licencePath, vendor.Issue());
  const std::string fingerprint = Seal(Fingerprint());

  Verifier verifier;
  EXPECT_EQ(TALLYVAR_E_FILE, tallyvar_verifier_add_key_file(verifier.v, (dir + "capi-no-such.pub").c_str()));
  ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_add_key_file(verifier.v, keyPath.c_str()));
  ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_set_product(verifier.v, "Tallyvar Reports"));
  ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_set_time(verifier.v, Stamp("20270601-000000")));
  Result result;
  EXPECT_EQ(TALLYVAR_OK, tallyvar_verify_file_fingerprint(verifier.v, licencePath.c_str(), fingerprint.data(),
                                                          fingerprint.size(), &result.r));
  tallyvar_result* out = nullptr;
  EXPECT_EQ(TALLYVAR_E_FILE, tallyvar_verify_file_fingerprint(verifier.v, (dir + "capi-no-such.txt").c_str(),
                                                              fingerprint.data(), fingerprint.size(), &out));
  for (const std::string& path : {keyPath, licencePath}) {
    std::FILE* file = OpenUtf8(path, "rb");
    EXPECT_NE(nullptr, file) << path;  // under the name given, not in another code page
    if (file != nullptr) std::fclose(file);
    RemoveUtf8(path);
  }
}

TEST(CapiStatus, EveryCodeHasItsOwnText) {
  std::set<std::string> texts;
  for (int code = TALLYVAR_E_DESK_ANSWER; code <= TALLYVAR_ACTIVATION_REFUSED; ++code) {
    const std::string text = tallyvar_status_text(code);
    EXPECT_NE("unknown status", text) << code;
    EXPECT_TRUE(texts.insert(text).second) << code << ": " << text;
  }
  EXPECT_STREQ("valid", tallyvar_status_text(TALLYVAR_OK));
  for (const int code : {TALLYVAR_E_DESK_ANSWER - 1, TALLYVAR_ACTIVATION_REFUSED + 1, -2147483647 - 1})
    EXPECT_STREQ("unknown status", tallyvar_status_text(code)) << code;
  EXPECT_EQ(TALLYVAR_ABI_VERSION, tallyvar_abi_version());
}

// Every call that cannot be made is refused before any desk is asked; a
// well-formed one reaches the network only in the Windows build (where
// nothing listens on the discard port of loopback).
TEST_F(CapiTest, AnActivationThatCannotBeMadeIsAStatusAndNoHandle) {
  Verifier noKey, noProduct;
  const std::string pem = vendor.pub.Pem();
  ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_add_key(noProduct.v, pem.data(), pem.size()));
  Result result;
  ASSERT_EQ(TALLYVAR_OK, Verify(licence, fingerprint, &result));
  auto* asVerifier = reinterpret_cast<tallyvar_verifier*>(result.r);
  auto* asActivation = reinterpret_cast<tallyvar_activation*>(result.r);
  const char* server = "http://127.0.0.1:9";
#ifdef _WIN32
  const int reachable = TALLYVAR_E_UNREACHABLE;
#else
  const int reachable = TALLYVAR_E_UNSUPPORTED;
#endif
  const struct {
    const char* call;
    const tallyvar_verifier* verifier;
    const char* server;
    const char* code;
    int expected;
  } cases[] = {
      {"null verifier", nullptr, server, "CODE", TALLYVAR_E_NULL},
      {"a result as the verifier", asVerifier, server, "CODE", TALLYVAR_E_HANDLE},
      {"null server", verifier.v, nullptr, "CODE", TALLYVAR_E_NULL},
      {"null code", verifier.v, server, nullptr, TALLYVAR_E_NULL},
      {"no key", noKey.v, server, "CODE", TALLYVAR_E_NO_KEY},
      {"no product", noProduct.v, server, "CODE", TALLYVAR_E_NO_PRODUCT},
      {"another scheme", verifier.v, "ftp://127.0.0.1", "CODE", TALLYVAR_E_ARGUMENT},
      {"a password in the URL", verifier.v, "http://u:p@127.0.0.1:9", "CODE", TALLYVAR_E_ARGUMENT},
      {"a server not UTF-8", verifier.v, "http://\xFF", "CODE", TALLYVAR_E_ARGUMENT},
      {"an empty code", verifier.v, server, "", TALLYVAR_E_ARGUMENT},
      {"a code with a space", verifier.v, server, "AB CD", TALLYVAR_E_ARGUMENT},
      {"well formed", verifier.v, server, "ABCD-EFGH", reachable},
  };
  for (const auto& c : cases) {
    int dummy = 0;
    tallyvar_activation* out = reinterpret_cast<tallyvar_activation*>(&dummy);
    EXPECT_EQ(c.expected, tallyvar_activate(c.verifier, c.server, c.code, &out)) << c.call;
    EXPECT_EQ(nullptr, out) << c.call;
  }
  EXPECT_EQ(TALLYVAR_E_NULL, tallyvar_activate(verifier.v, server, "CODE", nullptr));
  const char* text = nullptr;
  EXPECT_EQ(TALLYVAR_E_NULL, tallyvar_activation_status(nullptr));
  EXPECT_EQ(TALLYVAR_E_HANDLE, tallyvar_activation_status(asActivation));
  EXPECT_EQ(TALLYVAR_E_HANDLE, tallyvar_activation_licence(asActivation, &text, nullptr));
  EXPECT_EQ(TALLYVAR_E_HANDLE, tallyvar_activation_machine(asActivation, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(TALLYVAR_E_HANDLE, tallyvar_activation_refusal(asActivation, &text, &text));
  EXPECT_EQ(TALLYVAR_E_HANDLE, tallyvar_activation_free(asActivation));
  EXPECT_EQ(TALLYVAR_OK, tallyvar_activation_free(nullptr));
  EXPECT_EQ(TALLYVAR_OK, tallyvar_result_status(result.r));  // unharmed
}

#ifdef _WIN32
// On the host: its own fingerprint, a licence issued from it, verified
// against the host's facts, naming the adapter whose MAC matched.
TEST(CapiHost, ALicenceForThisHostVerifiesHereAndNamesItsAdapter) {
  size_t length = 0;
  ASSERT_EQ(TALLYVAR_E_BUFFER, tallyvar_host_fingerprint(nullptr, 0, &length));
  std::vector<char> small(8, 'x');
  EXPECT_EQ(TALLYVAR_E_BUFFER, tallyvar_host_fingerprint(small.data(), small.size(), &length));
  EXPECT_EQ('x', small[0]);  // nothing written
  // Gathered afresh each call, so the text may have grown since the size
  // was told: call again with the size the last call told, as the header
  // asks.
  std::vector<char> buffer;
  int status = TALLYVAR_E_BUFFER;
  for (int attempt = 0; attempt < 5 && status == TALLYVAR_E_BUFFER; ++attempt) {
    buffer.assign(length + 1, '\0');
    status = tallyvar_host_fingerprint(buffer.data(), buffer.size(), &length);
  }
  ASSERT_EQ(TALLYVAR_OK, status);
  const std::string shown(buffer.data());
  ASSERT_EQ(shown.size(), length);
  ASSERT_EQ(0u, shown.find("FINGERPRINT:[\r\n"));
  ASSERT_EQ(shown.size() - 3, shown.rfind("\r\n]"));

  KLicenceFile container("", nullptr, 1);
  const std::string sealed = shown.substr(15, shown.size() - 18);
  ASSERT_EQ(kLicenceSuccess, container.Deserialize(sealed.data(), sealed.size()));
  Keys facts;
  tallyvar::container::AppendKeys(container, &facts);
  Vendor vendor;
  const std::string licence = vendor.Issue(Terms(), facts);
  const std::string pem = vendor.pub.Pem();
  Verifier verifier;
  ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_add_key(verifier.v, pem.data(), pem.size()));
  ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_set_product(verifier.v, "Tallyvar Reports"));
  ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_set_time(verifier.v, Stamp("20270601-000000")));
  Result result;
  ASSERT_EQ(TALLYVAR_OK, tallyvar_verify(verifier.v, licence.data(), licence.size(), &result.r));
  unsigned index = 0;
  const char* mac = nullptr;
  const char* description = nullptr;
  ASSERT_EQ(TALLYVAR_OK, tallyvar_result_adapter(result.r, &index, &description, &mac));
  EXPECT_NE(nullptr, description);
  EXPECT_EQ(*FindFact(facts, "host.macaddress"), mac);
  // ... and against the fingerprint it came from, with no adapter named.
  Result against;
  ASSERT_EQ(TALLYVAR_OK, tallyvar_verify_fingerprint(verifier.v, licence.data(), licence.size(), shown.data(),
                                                     shown.size(), &against.r));
  EXPECT_EQ(TALLYVAR_E_NOT_FOUND, tallyvar_result_adapter(against.r, nullptr, nullptr, nullptr));
}
#else
TEST(CapiHost, ThisHostsFactsAreWindowsOnly) {
  Vendor vendor;
  const std::string licence = vendor.Issue();
  const std::string pem = vendor.pub.Pem();
  Verifier verifier;
  ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_add_key(verifier.v, pem.data(), pem.size()));
  ASSERT_EQ(TALLYVAR_OK, tallyvar_verifier_any_product(verifier.v));
  tallyvar_result* out = nullptr;
  EXPECT_EQ(TALLYVAR_E_UNSUPPORTED, tallyvar_verify(verifier.v, licence.data(), licence.size(), &out));
  EXPECT_EQ(nullptr, out);
  char buffer[16];
  EXPECT_EQ(TALLYVAR_E_UNSUPPORTED, tallyvar_host_fingerprint(buffer, sizeof buffer, nullptr));
}
#endif

}  // namespace
