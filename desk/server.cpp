#include "desk/server.h"

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "licence/utcstamp.h"

namespace {

// The log's form of a path: bytes outside printable ASCII, and the escape
// itself, as %XX, so that no path can forge a log line or hide in one.
std::string LogSafe(const std::string& text, size_t limit = 200) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < text.size() && out.size() < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c > 0x20 && c < 0x7F && c != '%') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (out.size() >= limit) out += "...";
  return out;
}

// A path as the log shows it: a staff token's text (`tvs_` and what
// follows) and any run of 43 or more base64url characters (a session id or
// a CSRF token) as "[secret]", so that a secret sent in a path by mistake
// stays out of the log. Serials (32 hex digits) and ids stay.
std::string Redacted(const std::string& path) {
  const auto secretChar = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  };
  std::string out;
  for (size_t i = 0; i < path.size();) {
    size_t end = i;
    while (end < path.size() && secretChar(path[end])) ++end;
    if (end == i) {
      out += path[i++];
      continue;
    }
    const std::string run = path.substr(i, end - i);
    const size_t token = run.find("tvs_");
    if (token != std::string::npos) out += run.substr(0, token) + "[secret]";
    else out += run.size() >= 43 ? std::string("[secret]") : run;
    i = end;
  }
  return out;
}

// When the worker's current request began to be answered.
thread_local std::chrono::steady_clock::time_point requestStart;
thread_local bool requestStarted = false;

DeskRequest FromLibrary(const httplib::Request& req) {
  DeskRequest request;
  request.method = req.method;
  request.path = req.path;
  request.contentType = req.get_header_value("Content-Type");
  request.body = req.body;
  request.client = req.remote_addr;
  // A repeated header as one, joined as HTTP joins them: a repeated
  // Authorization then reads as no token.
  const auto joined = [&req](const char* name, const char* joint) {
    std::string value;
    for (size_t i = 0, n = req.get_header_value_count(name); i < n; ++i)
      value += (i ? joint : "") + req.get_header_value(name, i);
    return value;
  };
  request.authorization = joined("Authorization", ", ");
  request.cookie = joined("Cookie", "; ");
  // The query string apart from a form's fields (the library's params hold
  // both), read by the library's own reader.
  const size_t mark = req.target.find('?');
  if (mark != std::string::npos) {
    httplib::Params query;
    httplib::detail::parse_query_text(req.target.substr(mark + 1), query);
    for (const auto& param : query) request.query.emplace(param.first, param.second);
  }
  request.queryGiven = mark != std::string::npos;
  request.host = joined("Host", ", ");
  request.origin = joined("Origin", ", ");
  request.fetchSite = joined("Sec-Fetch-Site", ", ");
  // A form's fields from its body only: the library's params also hold the
  // query string's (ahead of the body's), and a secret or a CSRF token in a
  // URL would reach logs, histories and Referer headers.
  if (ContentTypeIs(request.contentType, "application/x-www-form-urlencoded")) {
    httplib::Params fields;
    httplib::detail::parse_query_text(req.body, fields);
    for (const auto& field : fields) request.form.emplace(field.first, field.second);
  }
  for (const auto& file : req.files) request.form.emplace(file.first, file.second.content);
  return request;
}

void ToLibrary(const DeskAnswer& answer, httplib::Response& res) {
  res.status = answer.status;
  for (const auto& header : answer.headers) {
    res.headers.erase(header.first);
    res.set_header(header.first.c_str(), header.second);
  }
  if (!answer.contentType.empty())
    res.set_content(answer.body, answer.contentType.c_str());
  else
    res.body.clear();
}

}  // namespace

bool IsLoopbackHost(const std::string& host) {
  return host == "localhost" || host == "::1" || host == "[::1]" || host.compare(0, 4, "127.") == 0;
}

std::string ServeDesk(const Desk& desk, const ServeSettings& settings,
                      const std::function<void(const std::string& url)>& listening, std::ostream& log) {
  const bool tls = !settings.certFile.empty();
  std::unique_ptr<httplib::Server> server;
  if (tls) {
    auto secure = std::make_unique<httplib::SSLServer>(settings.certFile.c_str(), settings.keyFile.c_str());
    if (!secure->is_valid()) return "the certificate or its key cannot be used (--tls-cert, --tls-key)";
    server = std::move(secure);
  } else {
    server = std::make_unique<httplib::Server>();
  }
  httplib::Server& svr = *server;

  httplib::Headers headers;
  for (const auto& header : DeskHeaders()) headers.emplace(header.first, header.second);
  svr.set_default_headers(headers);
  svr.set_payload_max_length(kDeskBodyLimit);
  svr.set_read_timeout(settings.readTimeoutSeconds, 0);
  svr.set_write_timeout(settings.readTimeoutSeconds, 0);
  svr.set_keep_alive_timeout(settings.keepAliveSeconds);
  svr.set_keep_alive_max_count(static_cast<size_t>(settings.keepAliveRequests));
  // An answer leaves in two writes (head, then body): with Nagle's rule the
  // body waits for the client's delayed acknowledgement of the head, about
  // 40 ms on a kept-alive connection.
  svr.set_tcp_nodelay(true);
  const size_t workers = static_cast<size_t>(settings.workers);
  svr.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };

  svr.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    requestStart = std::chrono::steady_clock::now();
    requestStarted = true;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  const httplib::Server::Handler handler = [&desk](const httplib::Request& req, httplib::Response& res) {
    ToLibrary(desk.Answer(FromLibrary(req)), res);
  };
  const char* const kEverything = "/.*";
  svr.Get(kEverything, handler);
  svr.Post(kEverything, handler);
  svr.Put(kEverything, handler);
  svr.Patch(kEverything, handler);
  svr.Delete(kEverything, handler);
  svr.Options(kEverything, handler);
  // What the library refused itself (a body over the limit, a malformed
  // request) answers in the desk's own forms.
  svr.set_error_handler([&desk](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return;
    const int status = res.status;
    ToLibrary(desk.LibraryRefusal(req.path, status), res);
    res.status = status;
  });
  svr.set_exception_handler([&desk](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
    ToLibrary(desk.LibraryRefusal(req.path, 500), res);
    res.status = 500;
  });
  std::mutex logMutex;
  svr.set_logger([&log, &logMutex](const httplib::Request& req, const httplib::Response& res) {
    std::string duration = "-";
    if (requestStarted) {
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - requestStart).count();
      char text[32];
      std::snprintf(text, sizeof text, "%.1fms", ms);
      duration = text;
      requestStarted = false;
    }
    // The path only (a query string, a body or a header may hold a code),
    // with what looks like a staff secret redacted.
    const std::string line = tallyvar::licence::FormatUtcStamp(static_cast<int64_t>(std::time(nullptr))) + " " +
                             LogSafe(req.remote_addr) + " " + LogSafe(req.method, 16) + " " + LogSafe(Redacted(req.path)) +
                             " " + std::to_string(res.status) + " " + duration + "\n";
    std::lock_guard<std::mutex> lock(logMutex);
    log << line << std::flush;
  });

  // The library listens with a backlog of 5, too few for a burst of clients
  // (an overflowing queue turns into resets): the socket is kept here and
  // listens again with the system's maximum once bound.
  int listener = -1;
  svr.set_socket_options([&listener](int sock) {
    const int on = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (listener < 0) listener = sock;
  });

  std::string host = settings.host;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const int port = settings.port == 0 ? svr.bind_to_any_port(host) : (svr.bind_to_port(host, settings.port) ? settings.port : -1);
  if (port <= 0) return "cannot listen on that address (in use, not this machine's, or not allowed)";
  if (listener >= 0) ::listen(listener, SOMAXCONN);

  // SIGTERM and SIGINT go to one watcher thread, which stops the server: the
  // workers, started after the mask is set, never see them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    const timespec pause = {0, 200 * 1000 * 1000};
    while (!done) {
      if (sigtimedwait(&stopSignals, nullptr, &pause) > 0) {
        // A signal that came before the server ran stops it once it runs.
        while (!svr.is_running() && !done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        svr.stop();
        return;
      }
    }
  });
  const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  listening(std::string(tls ? "https://" : "http://") + shownHost + ":" + std::to_string(port));
  const bool stopped = svr.listen_after_bind();
  done = true;
  watcher.join();
  // The signals stay blocked: a second SIGTERM while the command ends must
  // not turn a clean stop into a killed one.
  (void)stopped;
  return std::string();
}
