// The host's adapter table read straight from IP Helper, past the code under
// test, for tests that compare what the library reports with the platform.
#ifndef TALLYVAR_WIN32_TESTING_HOST_ADAPTERS_H_
#define TALLYVAR_WIN32_TESTING_HOST_ADAPTERS_H_

#include <windows.h>
#include <iphlpapi.h>

#include <vector>

class HostAdapterTable {
 public:
  // Reads the table, growing the buffer while the platform asks for more.
  HostAdapterTable();
  HostAdapterTable(const HostAdapterTable&) = delete;
  HostAdapterTable& operator=(const HostAdapterTable&) = delete;

  // The platform's answer to the last read: NO_ERROR when the table was read.
  DWORD status() const { return status_; }
  // The records in the platform's chain order; empty unless status() is NO_ERROR.
  const std::vector<const IP_ADAPTER_INFO*>& records() const { return records_; }

 private:
  std::vector<unsigned char> buffer_;
  std::vector<const IP_ADAPTER_INFO*> records_;
  DWORD status_;
};

#endif  // TALLYVAR_WIN32_TESTING_HOST_ADAPTERS_H_
