// Move-only owners for COM: an interface reference, a BSTR and a VARIANT.
// Each gives back what it holds on every path out of its owner's life. Their
// methods are named as UniqueHandle's: Get, Release (hand over), Reset.
#ifndef TALLYVAR_WIN32_COMOWNERS_H_
#define TALLYVAR_WIN32_COMOWNERS_H_

#include <windows.h>
#include <oleauto.h>

#include <utility>

#include "win32/comcalls.h"
#include "win32/uniquehandle.h"

// Owns one reference to a COM interface; Release on every path.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller already holds (no AddRef).
  explicit ComRef(T* p) : p_(p) {}
  ~ComRef() { Reset(); }
  ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out-parameters; drops the reference held so far.
  T** Out() {
    Reset();
    return &p_;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  // Hands the reference to the caller (no IUnknown::Release; that is
  // Reset's).
  T* Release() { return std::exchange(p_, nullptr); }
  void Reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }

 private:
  T* p_ = nullptr;
};

// Owns one BSTR; SysFreeString on every path. A failed allocation holds null.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const wchar_t* text) : s_(com::SysAllocString(text)) {}
  ~Bstr() { com::SysFreeString(s_); }
  Bstr(Bstr&& other) noexcept : s_(std::exchange(other.s_, nullptr)) {}
  Bstr& operator=(Bstr&& other) noexcept {
    if (this != &other) {
      com::SysFreeString(s_);
      s_ = std::exchange(other.s_, nullptr);
    }
    return *this;
  }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;

  BSTR Get() const { return s_; }

 private:
  BSTR s_ = nullptr;
};

// Owns one VARIANT; VariantClear on every path. A moved-from Variant is
// empty (VT_EMPTY).
class Variant {
 public:
  Variant() { com::VariantInit(&v_); }
  ~Variant() { com::VariantClear(&v_); }
  Variant(Variant&& other) noexcept : v_(other.v_) { com::VariantInit(&other.v_); }
  Variant& operator=(Variant&& other) noexcept {
    if (this != &other) {
      com::VariantClear(&v_);
      v_ = other.v_;
      com::VariantInit(&other.v_);
    }
    return *this;
  }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;

  VARIANT* Get() { return &v_; }
  const VARIANT* Get() const { return &v_; }
  VARTYPE Type() const { return V_VT(&v_); }

 private:
  VARIANT v_;
};

// Memory that a COM call allocated for the caller (StringFromCLSID's text).
struct CoTaskMemFreeCloser {
  void operator()(void* memory) const { com::CoTaskMemFree(memory); }
};
template <typename T>
using CoTaskMemory = UniqueHandle<T*, CoTaskMemFreeCloser>;

#endif  // TALLYVAR_WIN32_COMOWNERS_H_
