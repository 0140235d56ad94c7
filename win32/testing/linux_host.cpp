#include "win32/testing/linux_host.h"

#include <algorithm>
#include <fstream>

std::string ReadLinuxFile(const std::string& path) {
  std::string windowsPath = "Z:" + path;
  std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
  std::ifstream in(windowsPath);
  std::string text;
  std::getline(in, text);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string LinuxHostName() { return ReadLinuxFile("/proc/sys/kernel/hostname"); }
