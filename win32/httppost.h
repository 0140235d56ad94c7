// One HTTP(S) POST through WinHTTP, the system's HTTP client: the session,
// connection and request each held by a move-only owner, the system's proxy
// settings applied, bounded in time and in the size of the answer.
//
// The proxy is the current user's, as the system's own tools find it: the
// Internet settings' automatic detection or configuration script first
// (WinHttpGetProxyForUrl), else their fixed proxy and its bypass list, else
// the machine's WinHTTP setting (netsh winhttp). Redirects are not followed,
// so that a body (which may carry a secret) goes only to the URL given;
// cookies are neither kept nor sent. Certificates are checked as the system
// checks them. Windows only.
#ifndef TALLYVAR_WIN32_HTTPPOST_H_
#define TALLYVAR_WIN32_HTTPPOST_H_

#include <windows.h>
#include <winhttp.h>

#include <cstddef>
#include <string>

#include "win32/uniquehandle.h"

// A WinHTTP session, connection or request.
struct WinHttpCloser {
  void operator()(HINTERNET handle) const;  // WinHttpCloseHandle, bound at first use
};
using WinHttpHandle = UniqueHandle<HINTERNET, WinHttpCloser>;

// Memory WinHTTP allocated for the caller to free with GlobalFree (the proxy
// settings' texts).
struct GlobalFreeCloser {
  void operator()(HGLOBAL memory) const { GlobalFree(memory); }
};
using GlobalMemory = UniqueHandle<HGLOBAL, GlobalFreeCloser>;

struct HttpLimits {
  int resolveMs = 15000;
  int connectMs = 15000;
  int sendMs = 30000;
  int receiveMs = 60000;
  size_t answerBytes = 64 * 1024;
};

enum class HttpPostFailure {
  kNone,
  kUrl,          // not an http:// or https:// URL WinHTTP can use
  kUnreachable,  // no connection, no answer in time, TLS refused, the connection dropped
  kTooLarge,     // the answer is longer than HttpLimits::answerBytes
};

struct HttpPostResult {
  HttpPostFailure failure = HttpPostFailure::kNone;
  // Failed: what failed, in our words with the system's ("cannot connect
  // (ERROR_WINHTTP_CANNOT_CONNECT)"). It never holds the URL or the body.
  std::string why;
  unsigned status = 0;  // the HTTP status
  std::string body;     // the answer's body, at most answerBytes
};

// POSTs body as contentType to url (UTF-8) and reads the answer.
HttpPostResult HttpPost(const std::string& url, const std::string& contentType, const std::string& body,
                        const HttpLimits& limits);

// The name and meaning of a WinHTTP error (12001-12185), or Win32ErrorText
// for any other code.
std::string WinHttpErrorText(unsigned long code);

#endif  // TALLYVAR_WIN32_HTTPPOST_H_
