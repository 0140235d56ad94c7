// What the Linux host under Wine says about itself, read past the code under
// test through Wine's Z: drive (the Linux root), for tests that compare what
// the system reports with the host's own answer.
#ifndef TALLYVAR_WIN32_TESTING_LINUX_HOST_H_
#define TALLYVAR_WIN32_TESTING_LINUX_HOST_H_

#include <string>

// The first line of the Linux file `path` ("/proc/..."), without trailing
// line breaks and blanks; "" when the file cannot be read.
std::string ReadLinuxFile(const std::string& path);

// The Linux host name; "" when it cannot be read.
std::string LinuxHostName();

#endif  // TALLYVAR_WIN32_TESTING_LINUX_HOST_H_
