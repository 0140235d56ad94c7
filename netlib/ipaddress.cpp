#include "netlib/ipaddress.h"

#include <winsock2.h>

KIPAddress::KIPAddress() = default;
KIPAddress::~KIPAddress() = default;

bool KIPAddress::IsEqual(KIPAddress* other) {
  if (other == this) return true;
  return other && address_ == other->address_ && mask_ == other->mask_;
}

void KIPAddress::Assign(KIPAddress* other) {
  if (!other || other == this) return;
  address_ = other->address_;
  mask_ = other->mask_;
  broadcast_ = other->broadcast_;
  context_ = other->context_;
  registryPosition_ = other->registryPosition_;
}

const char* KIPAddress::GetAddressText() { return address_.CStr(); }
uint32_t KIPAddress::GetAddress() { return inet_addr(address_.CStr()); }
const char* KIPAddress::GetMaskText() { return mask_.CStr(); }
uint32_t KIPAddress::GetMask() { return inet_addr(mask_.CStr()); }
const char* KIPAddress::GetBroadcastText() { return broadcast_.CStr(); }
uint32_t KIPAddress::GetBroadcast() { return inet_addr(broadcast_.CStr()); }

int KIPAddress::IsEqualTo(IIPAddress* other) {
  if (other == static_cast<IIPAddress*>(this)) return 1;
  KIPAddress* address = dynamic_cast<KIPAddress*>(other);
  return address && IsEqual(address) ? 1 : 0;
}

int KIPAddress::GetRegistryPosition() { return registryPosition_; }

void KIPAddress::SetAddress(const char* address, const char* mask, int context) {
  address_.Assign(address);
  mask_.Assign(mask);
  context_ = context;
  if (!address || !mask) {
    broadcast_.Clear();
    return;
  }
  const uint32_t a = inet_addr(address);
  const uint32_t m = inet_addr(mask);
  in_addr broadcast;
  broadcast.s_addr = (a & m) | ~m;
  broadcast_.Assign(inet_ntoa(broadcast));
}

void KIPAddress::SetRegistryPosition(int position) { registryPosition_ = position; }
