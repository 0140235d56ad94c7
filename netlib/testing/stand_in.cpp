#include "netlib/testing/stand_in.h"

#include <windows.h>

#include <fstream>

std::string StandInProgramPath() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return "";
  std::string folder(path, length);
  folder.erase(folder.find_last_of("\\/") + 1);
  return folder + "netsh_stand_in.exe";
}

StandInScript::StandInScript(const std::string& answers) {
  char folder[MAX_PATH];
  char file[MAX_PATH];
  if (GetTempPathA(sizeof folder, folder) && GetTempFileNameA(folder, "sti", 0, file)) logPath_ = file;
  SetEnvironmentVariableA("TALLYVAR_STAND_IN_LOG", logPath_.c_str());
  SetEnvironmentVariableA("TALLYVAR_STAND_IN_ANSWERS", answers.c_str());
}

StandInScript::~StandInScript() {
  SetEnvironmentVariableA("TALLYVAR_STAND_IN_LOG", nullptr);
  SetEnvironmentVariableA("TALLYVAR_STAND_IN_ANSWERS", nullptr);
  if (!logPath_.empty()) DeleteFileA(logPath_.c_str());
}

std::vector<std::string> StandInScript::Runs() const {
  std::vector<std::string> runs;
  std::ifstream log(logPath_, std::ios::binary);
  for (std::string line; std::getline(log, line);) runs.push_back(line);
  return runs;
}
