#include "win32/httppost.h"

#include <string>
#include <vector>

#include "win32/errortext.h"
#include "win32/systemlibrary.h"

// WinHTTP is bound when a request is first made, not when the program
// starts: winhttp.dll may import ole32, and the fingerprint's collection
// must run without ole32 until it makes its GUID. Every call below is made
// after HttpPost found the DLL.
#define WINHTTP(name) (*SystemFunction<decltype(::name)>(L"winhttp.dll", #name))

void WinHttpCloser::operator()(HINTERNET handle) const { WINHTTP(WinHttpCloseHandle)(handle); }

namespace {

constexpr wchar_t kUserAgent[] = L"tallyvar";

struct WinHttpError {
  DWORD code;
  const char* name;
  const char* meaning;
};

// The WinHTTP errors a POST meets; the system's message table does not hold
// them (they live in winhttp.dll's).
const WinHttpError kWinHttpErrors[] = {
    {ERROR_WINHTTP_TIMEOUT, "ERROR_WINHTTP_TIMEOUT", "no answer in time"},
    {ERROR_WINHTTP_INTERNAL_ERROR, "ERROR_WINHTTP_INTERNAL_ERROR", "WinHTTP failed"},
    {ERROR_WINHTTP_INVALID_URL, "ERROR_WINHTTP_INVALID_URL", "the URL is not valid"},
    {ERROR_WINHTTP_UNRECOGNIZED_SCHEME, "ERROR_WINHTTP_UNRECOGNIZED_SCHEME", "the URL's scheme is neither http nor https"},
    {ERROR_WINHTTP_NAME_NOT_RESOLVED, "ERROR_WINHTTP_NAME_NOT_RESOLVED", "the server's name could not be resolved"},
    {ERROR_WINHTTP_OPERATION_CANCELLED, "ERROR_WINHTTP_OPERATION_CANCELLED", "the request was cancelled"},
    {ERROR_WINHTTP_LOGIN_FAILURE, "ERROR_WINHTTP_LOGIN_FAILURE", "the proxy refused the login"},
    {ERROR_WINHTTP_CANNOT_CONNECT, "ERROR_WINHTTP_CANNOT_CONNECT", "cannot connect to the server"},
    {ERROR_WINHTTP_CONNECTION_ERROR, "ERROR_WINHTTP_CONNECTION_ERROR", "the connection was reset or ended"},
    {ERROR_WINHTTP_INVALID_SERVER_RESPONSE, "ERROR_WINHTTP_INVALID_SERVER_RESPONSE", "the server's answer is not HTTP"},
    {ERROR_WINHTTP_REDIRECT_FAILED, "ERROR_WINHTTP_REDIRECT_FAILED", "a redirect failed"},
    {ERROR_WINHTTP_SECURE_FAILURE, "ERROR_WINHTTP_SECURE_FAILURE", "the server's certificate is not trusted or not valid"},
    {ERROR_WINHTTP_SECURE_CERT_DATE_INVALID, "ERROR_WINHTTP_SECURE_CERT_DATE_INVALID", "the server's certificate has expired or is not valid yet"},
    {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, "ERROR_WINHTTP_SECURE_CERT_CN_INVALID", "the server's certificate is for another name"},
    {ERROR_WINHTTP_SECURE_INVALID_CA, "ERROR_WINHTTP_SECURE_INVALID_CA", "the server's certificate is signed by an authority not trusted"},
    {ERROR_WINHTTP_SECURE_CERT_REVOKED, "ERROR_WINHTTP_SECURE_CERT_REVOKED", "the server's certificate was revoked"},
    {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, "ERROR_WINHTTP_SECURE_CHANNEL_ERROR", "the TLS connection failed"},
    {ERROR_WINHTTP_AUTODETECTION_FAILED, "ERROR_WINHTTP_AUTODETECTION_FAILED", "the proxy could not be detected"},
    {ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT, "ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT", "the proxy configuration script failed"},
    {ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT, "ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT", "the proxy configuration script could not be downloaded"},
};

// What failed, with the last error's words: "sending the request: cannot
// connect to the server (ERROR_WINHTTP_CANNOT_CONNECT)".
HttpPostResult Failed(HttpPostFailure failure, const char* step, DWORD code = GetLastError()) {
  HttpPostResult result;
  result.failure = failure;
  result.why = std::string(step) + ": " + WinHttpErrorText(code);
  return result;
}

bool Wide(const std::string& text, std::wstring* wide) {
  if (text.empty()) {
    wide->clear();
    return true;
  }
  const int size = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (units <= 0) return false;
  wide->assign(static_cast<size_t>(units), L'\0');
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, &(*wide)[0], units) == units;
}

// The current user's Internet settings, their texts owned.
struct UserProxySettings {
  bool autoDetect = false;
  GlobalMemory autoConfigUrl, proxy, bypass;
};

UserProxySettings ReadUserProxySettings() {
  UserProxySettings settings;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config = {};
  if (!WINHTTP(WinHttpGetIEProxyConfigForCurrentUser)(&config)) return settings;  // none: the machine's setting
  settings.autoDetect = config.fAutoDetect != FALSE;
  settings.autoConfigUrl.Reset(config.lpszAutoConfigUrl);
  settings.proxy.Reset(config.lpszProxy);
  settings.bypass.Reset(config.lpszProxyBypass);
  return settings;
}

const wchar_t* Text(const GlobalMemory& memory) { return static_cast<const wchar_t*>(memory.Get()); }

// Points request at the proxy the user's automatic settings choose for url.
// False when they choose none or fail; the session's own proxy then serves.
bool ApplyAutomaticProxy(HINTERNET session, HINTERNET request, const std::wstring& url,
                         const UserProxySettings& settings) {
  if (!settings.autoDetect && !settings.autoConfigUrl) return false;
  WINHTTP_AUTOPROXY_OPTIONS options = {};
  if (settings.autoDetect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (settings.autoConfigUrl) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = Text(settings.autoConfigUrl);
  }
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info = {};
  if (!WINHTTP(WinHttpGetProxyForUrl)(session, url.c_str(), &options, &info)) return false;
  const GlobalMemory proxy(info.lpszProxy), bypass(info.lpszProxyBypass);
  return WINHTTP(WinHttpSetOption)(request, WINHTTP_OPTION_PROXY, &info, sizeof info) != FALSE;
}

}  // namespace

std::string WinHttpErrorText(unsigned long code) {
  for (const WinHttpError& error : kWinHttpErrors)
    if (error.code == code) return std::string(error.meaning) + " (" + error.name + ")";
  if (code > WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) return "WinHTTP error " + std::to_string(code);
  return Win32ErrorText(code);
}

HttpPostResult HttpPost(const std::string& url, const std::string& contentType, const std::string& body,
                        const HttpLimits& limits) {
  if (!SystemProcedure(L"winhttp.dll", "WinHttpOpen"))
    return Failed(HttpPostFailure::kUnreachable, "loading winhttp.dll", ERROR_MOD_NOT_FOUND);
  std::wstring wideUrl;
  if (!Wide(url, &wideUrl)) return Failed(HttpPostFailure::kUrl, "the URL", ERROR_WINHTTP_INVALID_URL);
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      parts.dwUserNameLength = parts.dwPasswordLength = static_cast<DWORD>(-1);
  if (!WINHTTP(WinHttpCrackUrl)(wideUrl.c_str(), 0, 0, &parts)) return Failed(HttpPostFailure::kUrl, "the URL");
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return Failed(HttpPostFailure::kUrl, "the URL", ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
  if (parts.dwHostNameLength == 0 || parts.dwUserNameLength > 0 || parts.dwPasswordLength > 0)
    return Failed(HttpPostFailure::kUrl, "the URL", ERROR_WINHTTP_INVALID_URL);
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  const UserProxySettings proxy = ReadUserProxySettings();
  const bool named = static_cast<bool>(proxy.proxy);
  const WinHttpHandle session(WINHTTP(WinHttpOpen)(kUserAgent,
                                          named ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                          named ? Text(proxy.proxy) : WINHTTP_NO_PROXY_NAME,
                                          named && proxy.bypass ? Text(proxy.bypass) : WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return Failed(HttpPostFailure::kUnreachable, "opening a WinHTTP session");
  if (!WINHTTP(WinHttpSetTimeouts)(session.Get(), limits.resolveMs, limits.connectMs, limits.sendMs, limits.receiveMs))
    return Failed(HttpPostFailure::kUnreachable, "setting the time limits");
  const WinHttpHandle connection(WINHTTP(WinHttpConnect)(session.Get(), host.c_str(), parts.nPort, 0));
  if (!connection) return Failed(HttpPostFailure::kUnreachable, "connecting");
  const WinHttpHandle request(WINHTTP(WinHttpOpenRequest)(connection.Get(), L"POST", path.c_str(), nullptr,
                                                 WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                 parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return Failed(HttpPostFailure::kUnreachable, "opening the request");
  DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
  if (!WINHTTP(WinHttpSetOption)(request.Get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features))
    return Failed(HttpPostFailure::kUnreachable, "turning off redirects");
  ApplyAutomaticProxy(session.Get(), request.Get(), wideUrl, proxy);

  std::wstring headers;
  if (!Wide("Content-Type: " + contentType + "\r\nAccept: application/json\r\n", &headers))
    return Failed(HttpPostFailure::kUrl, "the content type", ERROR_INVALID_PARAMETER);
  const DWORD size = static_cast<DWORD>(body.size());
  if (!WINHTTP(WinHttpSendRequest)(request.Get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                          const_cast<char*>(body.data()), size, size, 0))
    return Failed(HttpPostFailure::kUnreachable, "sending the request");
  if (!WINHTTP(WinHttpReceiveResponse)(request.Get(), nullptr))
    return Failed(HttpPostFailure::kUnreachable, "receiving the answer");

  HttpPostResult result;
  DWORD status = 0, statusSize = sizeof status;
  if (!WINHTTP(WinHttpQueryHeaders)(request.Get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX))
    return Failed(HttpPostFailure::kUnreachable, "reading the answer's status");
  result.status = status;
  // Read up to one byte past the limit: that byte says the answer is too long.
  std::vector<char> buffer(8192);
  for (;;) {
    DWORD got = 0;
    const size_t room = limits.answerBytes + 1 - result.body.size();
    const DWORD want = static_cast<DWORD>(room < buffer.size() ? room : buffer.size());
    if (!WINHTTP(WinHttpReadData)(request.Get(), buffer.data(), want, &got))
      return Failed(HttpPostFailure::kUnreachable, "reading the answer");
    if (got == 0) break;
    result.body.append(buffer.data(), got);
    if (result.body.size() > limits.answerBytes) {
      HttpPostResult tooLarge;
      tooLarge.failure = HttpPostFailure::kTooLarge;
      tooLarge.why = "the answer is larger than " + std::to_string(limits.answerBytes / 1024) + " KiB";
      tooLarge.status = status;
      return tooLarge;
    }
  }
  return result;
}
