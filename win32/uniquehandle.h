// Move-only owners of Win32 handles. Each closes its handle on every path out
// of its owner's life; none is copyable.
#ifndef TALLYVAR_WIN32_UNIQUEHANDLE_H_
#define TALLYVAR_WIN32_UNIQUEHANDLE_H_

#include <windows.h>

#include <type_traits>
#include <utility>

namespace win32_detail {

// A closer may say which values mean "no handle" through a static
// IsHandle(Handle); without one, only null does.
template <typename Close, typename Handle, typename = void>
struct HasIsHandle : std::false_type {};
template <typename Close, typename Handle>
struct HasIsHandle<Close, Handle, std::void_t<decltype(Close::IsHandle(std::declval<Handle>()))>>
    : std::true_type {};

}  // namespace win32_detail

// Handle: the raw handle type. Close: a functor releasing it. Whatever value
// the closer does not count as a handle is held as null, so Get() gives null
// and the owner tests false for every kind of "no handle".
template <typename Handle, typename Close>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(Normal(handle)) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  Handle Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // Gives up ownership without closing.
  Handle Release() { return std::exchange(handle_, nullptr); }
  void Reset(Handle handle = nullptr) {
    Handle old = std::exchange(handle_, Normal(handle));
    if (old != nullptr) Close()(old);
  }

 private:
  static Handle Normal(Handle handle) {
    if constexpr (win32_detail::HasIsHandle<Close, Handle>::value) {
      if (!Close::IsHandle(handle)) return nullptr;
    }
    return handle;
  }

  Handle handle_ = nullptr;
};

// Kernel objects (processes, threads, pipes, events, files). Calls that fail
// give null or INVALID_HANDLE_VALUE depending on the call; both mean none.
struct CloseHandleCloser {
  static bool IsHandle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using KernelHandle = UniqueHandle<HANDLE, CloseHandleCloser>;

// A FindFirstFile search; INVALID_HANDLE_VALUE when nothing was found.
struct FindCloseCloser {
  static bool IsHandle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  void operator()(HANDLE handle) const { FindClose(handle); }
};
using FindHandle = UniqueHandle<HANDLE, FindCloseCloser>;

// Memory the system allocated for the caller to free with LocalFree
// (security descriptors, FormatMessage buffers).
struct LocalFreeCloser {
  void operator()(HLOCAL memory) const { LocalFree(memory); }
};
using LocalMemory = UniqueHandle<HLOCAL, LocalFreeCloser>;

// A hook procedure set with SetWindowsHookEx.
struct UnhookCloser {
  void operator()(HHOOK hook) const { UnhookWindowsHookEx(hook); }
};
using WindowsHook = UniqueHandle<HHOOK, UnhookCloser>;

#endif  // TALLYVAR_WIN32_UNIQUEHANDLE_H_
