// Test doubles and registry fixtures for the adapter inventory tests.
//
// ScopedIpHelper swaps IP Helper entries for the life of a test: the fakes
// below serve one test at a time through process-wide state, which the
// scope resets on entry and exit.
#ifndef TALLYVAR_NETLIB_TESTING_NETLIB_TEST_SUPPORT_H_
#define TALLYVAR_NETLIB_TESTING_NETLIB_TEST_SUPPORT_H_

#include <winsock2.h>
#include <iphlpapi.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "netlib/iphelperapi.h"
#include "win32/testing/scratch_registry.h"

// One record of a fake adapter table.
struct FakeAdapter {
  std::string name;
  std::string description;
  DWORD index = 0;
  UINT type = 6;
  std::vector<unsigned char> mac;
  // Address and mask texts; contexts are 100 + position.
  std::vector<std::pair<std::string, std::string>> addresses;
  std::vector<std::string> gateways;
  bool dhcp = false;
  std::string dhcpServer;
};

// What the fake IP Helper functions answer and what they were asked.
struct FakeIpHelperState {
  // GetAdaptersInfo: the table, or failWith for every call when non-zero.
  std::vector<FakeAdapter> table;
  DWORD failWith = 0;
  // Calls that answer ERROR_BUFFER_OVERFLOW with a larger size although the
  // buffer fits, as when interfaces appear between two calls.
  int growCalls = 0;
  int tableCalls = 0;

  // GetIfEntry: admin and operational status per index; others fail.
  std::map<DWORD, std::pair<DWORD, DWORD>> ifStatus;
  std::vector<DWORD> ifEntryIndexes;

  // AddIPAddress: answers addResult; contexts handed out from nextContext.
  DWORD addResult = NO_ERROR;
  ULONG nextContext = 500;
  struct Added {
    std::string address;
    std::string mask;
    DWORD index;
    ULONG context;
  };
  std::vector<Added> added;

  // DeleteIPAddress: contexts in deleteFails fail with ERROR_NOT_SUPPORTED.
  std::vector<ULONG> deleteFails;
  std::vector<ULONG> deleted;  // every context asked, failed or not
};

FakeIpHelperState& Fake();

// Replaces the chosen entries by the fakes; restores the real table and
// clears Fake() at both ends.
class ScopedIpHelper {
 public:
  enum Entries : unsigned { kTable = 1, kIfEntry = 2, kAddDelete = 4, kAll = 7 };
  explicit ScopedIpHelper(unsigned entries = kAll);
  ~ScopedIpHelper();
  ScopedIpHelper(const ScopedIpHelper&) = delete;
  ScopedIpHelper& operator=(const ScopedIpHelper&) = delete;
};

// Bytes the fake table needs in the caller's buffer.
ULONG FakeTableSize(const std::vector<FakeAdapter>& table);
// Lays the table out in `buffer` (FakeTableSize bytes) as a linked chain and
// returns its first record.
IP_ADAPTER_INFO* LayOutFakeTable(const std::vector<FakeAdapter>& table, unsigned char* buffer);
// GetAdaptersInfo's answer for the table: ERROR_BUFFER_OVERFLOW with *size
// the bytes needed when buffer is null or smaller, else the table laid out in
// buffer and NO_ERROR.
DWORD AnswerFakeTable(const std::vector<FakeAdapter>& table, PIP_ADAPTER_INFO buffer, PULONG size);

// Registry paths, relative to HKLM.
std::string AdapterKey(const std::string& name);    // ...\Tcpip\Parameters\Adapters\<name>
std::string InterfaceKey(const std::string& name);  // ...\Tcpip\Parameters\Interfaces\<name>
std::string NetworkClassKey();

// An adapters-key entry for `name` whose IpConfig names its interface key,
// and that interface key with EnableDHCP.
bool AddTcpipAdapter(ScratchHklm& hklm, const std::string& name, DWORD enableDhcp);

// Restricts `path` (relative to HKLM) to read access, deletion and access
// changes for everyone: what a standard user may do with machine keys.
bool MakeReadOnly(ScratchHklm& hklm, const std::string& path);
// Gives `path` (relative to HKLM) the security descriptor `sddl`, which must
// keep deletion and access changes (SD, WD) so the scratch tree can go.
bool RestrictKey(ScratchHklm& hklm, const std::string& path, const char* sddl);

// Deletes `path` (relative to HKLM) with everything below it.
bool DeleteTree(const std::string& path);

// A string of `length` copies of c.
std::string Repeat(char c, size_t length);

#endif  // TALLYVAR_NETLIB_TESTING_NETLIB_TEST_SUPPORT_H_
