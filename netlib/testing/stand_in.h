// The netsh stand-in (netsh_stand_in.exe, built beside the test programs)
// as tests drive it.
//
// StandInScript: for the life of the object, every run of the stand-in in
// this process and its children logs to a fresh file and answers from
// `answers` (see netsh_stand_in.cpp); Runs() gives the command lines logged
// so far, in order.
#ifndef TALLYVAR_NETLIB_TESTING_STAND_IN_H_
#define TALLYVAR_NETLIB_TESTING_STAND_IN_H_

#include <string>
#include <vector>

// Full path of the stand-in, in the folder of the running program.
std::string StandInProgramPath();

class StandInScript {
 public:
  explicit StandInScript(const std::string& answers);
  ~StandInScript();
  StandInScript(const StandInScript&) = delete;
  StandInScript& operator=(const StandInScript&) = delete;

  std::vector<std::string> Runs() const;

 private:
  std::string logPath_;
};

#endif  // TALLYVAR_NETLIB_TESTING_STAND_IN_H_
