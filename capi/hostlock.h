// The one lock around reading this host's facts: gathering walks the
// registry, the adapter table and COM, which the collector does not promise
// to do from several threads at once. Windows only; internal.
#ifndef TALLYVAR_CAPI_HOSTLOCK_H_
#define TALLYVAR_CAPI_HOSTLOCK_H_

#ifdef _WIN32
#include <mutex>

namespace tallyvar::capi {

std::mutex& HostFactsLock();

}  // namespace tallyvar::capi
#endif

#endif  // TALLYVAR_CAPI_HOSTLOCK_H_
