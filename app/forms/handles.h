// Move-only owners of the Win32 handles the forms layer creates. Each closes
// its handle on every path out of its owner's life; none is copyable.
#ifndef TALLYVAR_APP_FORMS_HANDLES_H_
#define TALLYVAR_APP_FORMS_HANDLES_H_

#include <windows.h>

#include <utility>

// Handle: the raw handle type. Close: a functor releasing it.
template <typename Handle, typename Close>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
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
    Handle old = std::exchange(handle_, handle);
    if (old != nullptr) Close()(old);
  }

 private:
  Handle handle_ = nullptr;
};

struct DestroyWindowCloser {
  void operator()(HWND window) const { DestroyWindow(window); }
};
struct DeleteFontCloser {
  void operator()(HFONT font) const { DeleteObject(font); }
};
struct DestroyIconCloser {
  void operator()(HICON icon) const { DestroyIcon(icon); }
};

using UniqueWindow = UniqueHandle<HWND, DestroyWindowCloser>;
using UniqueFont = UniqueHandle<HFONT, DeleteFontCloser>;
using UniqueIcon = UniqueHandle<HICON, DestroyIconCloser>;

#endif  // TALLYVAR_APP_FORMS_HANDLES_H_
