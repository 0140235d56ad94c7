// The desk's HTTP owner: the one file that knows the HTTP library. It
// listens, hands each request to the Desk's answers (desk/answers.h) and
// writes one log line per request. Bounded: a body limit (413 above it),
// read and write timeouts, a fixed pool of workers, keep-alive connections
// of a bounded number of requests. HTTPS when a certificate is given.
//
// It runs until SIGTERM or SIGINT: then it stops taking connections,
// finishes the requests in flight, and returns.
#ifndef TALLYVAR_DESK_SERVER_H_
#define TALLYVAR_DESK_SERVER_H_

#include <functional>
#include <ostream>
#include <string>

#include "desk/answers.h"

struct ServeSettings {
  std::string host;  // an address: 127.0.0.1, ::1, 0.0.0.0, ...
  int port = 0;      // 0: any free port
  std::string certFile, keyFile;  // both, for HTTPS
  int workers = 8;
  int readTimeoutSeconds = 5;
  int keepAliveSeconds = 5;
  int keepAliveRequests = 100;
};

// Whether an address is a loopback one (127.0.0.0/8, ::1, localhost).
bool IsLoopbackHost(const std::string& host);

// Binds, calls listening with the bound URL ("https://127.0.0.1:40123"),
// serves until SIGTERM or SIGINT. "" when it stopped as asked; otherwise
// why it could not start (the certificate, the address).
std::string ServeDesk(const Desk& desk, const ServeSettings& settings,
                      const std::function<void(const std::string& url)>& listening, std::ostream& log);

#endif  // TALLYVAR_DESK_SERVER_H_
