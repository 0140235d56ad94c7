// KIPAddress: one IPv4 address of an adapter: its dotted text, its subnet
// mask text and the directed broadcast derived from the two, plus the
// platform's context number of the address and its 1-based position in the
// interface's registry address list (0: not listed there).
//
// The 32-bit values are the platform's parse of the texts (inet_addr, network
// byte order), computed at each call; a text that does not parse gives
// INADDR_NONE, as the platform does.
#ifndef TALLYVAR_NETLIB_IPADDRESS_H_
#define TALLYVAR_NETLIB_IPADDRESS_H_

#include <cstdint>

#include "foundation/kstring.h"

// The read side of one address. Not an owning handle: there is no way to
// destroy an address through it.
class IIPAddress {
 public:
  virtual const char* GetAddressText() = 0;
  virtual uint32_t GetAddress() = 0;
  virtual const char* GetMaskText() = 0;
  virtual uint32_t GetMask() = 0;
  virtual const char* GetBroadcastText() = 0;
  virtual uint32_t GetBroadcast() = 0;
  // 1 when other denotes the same address and mask (see KIPAddress::IsEqual).
  virtual int IsEqualTo(IIPAddress* other) = 0;
  virtual int GetRegistryPosition() = 0;

 protected:
  ~IIPAddress() = default;
};

// Owners hold and destroy it through its own type; final, so that no derived
// object can be destroyed through a base.
class KIPAddress final : public virtual IIPAddress {
 public:
  // Three empty texts, context 0, position 0.
  KIPAddress();
  ~KIPAddress();
  KIPAddress(const KIPAddress&) = delete;
  KIPAddress& operator=(const KIPAddress&) = delete;

  // True for this very object; else when the address texts and the mask
  // texts are equal (two empty texts are equal). Broadcast, context and
  // position are not compared. Null: false.
  virtual bool IsEqual(KIPAddress* other);
  // Copies texts, context and position; from itself or null: nothing.
  virtual void Assign(KIPAddress* other);

  const char* GetAddressText() override;
  uint32_t GetAddress() override;
  const char* GetMaskText() override;
  uint32_t GetMask() override;
  const char* GetBroadcastText() override;
  uint32_t GetBroadcast() override;
  // 1 for this object's own interface; 0 for null or an address of another
  // kind; else IsEqual.
  int IsEqualTo(IIPAddress* other) override;
  int GetRegistryPosition() override;

  // Stores both texts (null leaves that text empty) and the context. With
  // both texts given the broadcast text becomes the dotted form of
  // (A AND M) OR (NOT M); otherwise it is emptied.
  void SetAddress(const char* address, const char* mask, int context);
  void SetRegistryPosition(int position);
  // Stored and copied; read by tests and diagnostics only.
  int GetContext() const { return context_; }

 private:
  KString address_;
  KString mask_;
  KString broadcast_;
  int context_ = 0;
  int registryPosition_ = 0;
};

#endif  // TALLYVAR_NETLIB_IPADDRESS_H_
