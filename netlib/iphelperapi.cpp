#include "netlib/iphelperapi.h"

KIpHelperApi RealIpHelper() {
  return KIpHelperApi{&::GetAdaptersInfo,  &::GetIfEntry,           &::AddIPAddress, &::DeleteIPAddress,
                      &::NotifyAddrChange, &::CancelIPChangeNotify, &::SendARP};
}

KIpHelperApi& IpHelper() {
  static KIpHelperApi api = RealIpHelper();
  return api;
}

DWORD KAdapterTable::Read(ULONG initialSize) {
  ok_ = false;
  buffer_.reset(initialSize ? new unsigned char[initialSize] : nullptr);
  ULONG size = initialSize;
  DWORD rc = ERROR_BUFFER_OVERFLOW;
  for (int call = 0; call < kMaxCalls; ++call) {
    ULONG asked = size;
    rc = IpHelper().getAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer_.get()), &asked);
    if (rc == NO_ERROR) {
      // A success with no buffer would leave no chain to walk.
      ok_ = buffer_ != nullptr;
      return ok_ ? NO_ERROR : ERROR_NO_DATA;
    }
    // Only a request for more room is worth another call.
    if (rc != ERROR_BUFFER_OVERFLOW || asked <= size) break;
    size = asked;
    buffer_.reset(new unsigned char[size]);
  }
  buffer_.reset();
  return rc;
}
