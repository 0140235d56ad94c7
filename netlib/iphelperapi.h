// The IP Helper calls of this library that a test must be able to replace:
// those the test platform lacks (adding and deleting addresses, ARP
// requests), those whose answers it cannot vary (interface status; the
// address-change notification, which it leaves pending for ever and cannot
// cancel) and the adapter table, which a test makes fail, grow between calls
// or hold records of its choosing.
// Every other platform call goes to the platform directly.
//
// IpHelper() is the process-wide table in use; it starts with the real
// functions. Tests replace entries and restore them (see the test's scoped
// swap); the library only calls through it.
#ifndef TALLYVAR_NETLIB_IPHELPERAPI_H_
#define TALLYVAR_NETLIB_IPHELPERAPI_H_

#include <winsock2.h>
#include <iphlpapi.h>

#include <memory>

struct KIpHelperApi {
  decltype(&::GetAdaptersInfo) getAdaptersInfo;
  decltype(&::GetIfEntry) getIfEntry;
  decltype(&::AddIPAddress) addIPAddress;
  decltype(&::DeleteIPAddress) deleteIPAddress;
  decltype(&::NotifyAddrChange) notifyAddrChange;
  decltype(&::CancelIPChangeNotify) cancelIPChangeNotify;
  decltype(&::SendARP) sendARP;
};

// The table in use.
KIpHelperApi& IpHelper();
// The real functions.
KIpHelperApi RealIpHelper();

// The adapter table (the GetAdaptersInfo chain) in a buffer it owns.
class KAdapterTable {
 public:
  // Calls GetAdaptersInfo through IpHelper(), starting with a buffer of
  // `initialSize` bytes (0: no buffer, only the size question). Each answer
  // ERROR_BUFFER_OVERFLOW (111) with a larger size replaces the buffer and
  // asks again; an interface that appears between two calls thus costs one
  // more round rather than a failed read. Gives up after kMaxCalls calls.
  //
  // Returns NO_ERROR with the chain readable through First(), or the
  // platform's last code (ERROR_NO_DATA when the host reports no adapters,
  // ERROR_BUFFER_OVERFLOW when it kept growing) with First() null.
  DWORD Read(ULONG initialSize);

  // The first record of the chain; null before a successful Read.
  IP_ADAPTER_INFO* First() const { return ok_ ? reinterpret_cast<IP_ADAPTER_INFO*>(buffer_.get()) : nullptr; }

  // Size question + first answer + two rounds of growth.
  static constexpr int kMaxCalls = 4;

 private:
  // operator new[] aligns for any fundamental type, as the records need.
  std::unique_ptr<unsigned char[]> buffer_;
  bool ok_ = false;
};

#endif  // TALLYVAR_NETLIB_IPHELPERAPI_H_
