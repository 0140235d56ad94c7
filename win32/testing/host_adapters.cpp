#include "win32/testing/host_adapters.h"

HostAdapterTable::HostAdapterTable() {
  ULONG size = 0;
  status_ = GetAdaptersInfo(nullptr, &size);
  while (status_ == ERROR_BUFFER_OVERFLOW) {
    buffer_.assign(size, 0);
    status_ = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer_.data()), &size);
  }
  if (status_ != NO_ERROR) return;
  for (auto* a = reinterpret_cast<const IP_ADAPTER_INFO*>(buffer_.data()); a; a = a->Next) records_.push_back(a);
}
