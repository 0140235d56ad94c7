// KProcessLauncher: runs one command line as a child process, hidden or
// shown, optionally on the interactive desktop, optionally with the child's
// standard handles redirected into pipes; waits for its end with a time-out
// and reads what it has written. One launcher serves one command, on one
// thread, on the caller's stack.
//
// The launcher never reads the child's exit code and never ends the child:
// a child still running when the launcher is destroyed keeps running; only
// the launcher's handles are closed.
//
// Calling order: SetCommandLine, SetShowWindow, optionally SetApplication
// and RedirectOutput, Start, WaitForExit, ReadOutput; repeat WaitForExit and
// ReadOutput to drain a long output while the child runs.
//
// Redirection is made for one Start: the parent keeps only its own ends of
// the pipes (never inherited by the child) and closes the child's ends once
// the child holds them, so a read sees end of file when the child and every
// process it passed them to have ended. A later Start without a new
// redirection runs with the parent's standard handles.
#ifndef TALLYVAR_NETLIB_PROCESSLAUNCHER_H_
#define TALLYVAR_NETLIB_PROCESSLAUNCHER_H_

#include <windows.h>

#include <memory>

#include "win32/uniquehandle.h"

class KProcessLauncher {
 public:
  // Result codes of Start and WaitForExit.
  enum : int {
    kOk = 0,              // the child was created, or the wait saw it end
    kTimedOut = 1,        // the child still runs; its handle stays held
    kNoProcess = 2,       // no started child is held
    kCreateFailed = 3,    // process creation failed
    kNoCommandLine = 6,   // no command line is set
    kWaitFailed = 7,      // the wait itself failed
  };

  KProcessLauncher();
  ~KProcessLauncher();
  KProcessLauncher(const KProcessLauncher&) = delete;
  KProcessLauncher& operator=(const KProcessLauncher&) = delete;

  // Stores a copy of the command line (null: none) and whether the child
  // starts on the interactive desktop "WinSta0\Default".
  void SetCommandLine(const char* commandLine, bool interactiveDesktop);
  // The child's initial show command (SW_HIDE, ...); SW_SHOWDEFAULT unless set.
  void SetShowWindow(WORD showCommand);
  // The program to run, as a full path (null: none). Without one, process
  // creation takes the command line's first word and searches for it, the
  // application's folder and the current folder before the system folder.
  // With one, that program runs and the command line is only its argument
  // text (its first word is what the child sees as its name).
  void SetApplication(const char* path);

  // Output-only redirection for the next Start: one pipe whose write end is
  // the child's standard output and standard error (standard input stays
  // this process's own); ReadOutput reads its other end. False, with no
  // redirection set, when a pipe cannot be made.
  bool RedirectOutput();
  // Full redirection for the next Start: the child's standard input reads
  // what WriteInput sends, its standard output and error go to one pipe that
  // ReadOutput reads. Takes precedence over output-only redirection.
  bool RedirectAll();
  // Full redirection only: sends bytes to the child's standard input; false
  // when there is no input pipe or the write fails. CloseInput ends the
  // child's input (it then reads end of file).
  bool WriteInput(const void* bytes, DWORD count);
  void CloseInput();

  // Starts the child with the given creation flags and handle inheritance;
  // first drops the handles of an earlier child. kOk, kCreateFailed or
  // kNoCommandLine (then nothing is created).
  int Start(DWORD creationFlags, bool inheritHandles);
  // Reads what the child has written and is waiting in the pipe at this
  // moment, without waiting for more: true with *bytes holding *count (> 0)
  // bytes, not NUL-terminated. False, with *bytes null and *count 0, when no
  // redirection is set for reading, nothing is waiting or the read fails.
  bool ReadOutput(std::unique_ptr<char[]>* bytes, DWORD* count);
  // Waits at most `milliseconds` for the child to end. kOk (the process
  // handle is then released), kTimedOut (it stays held: wait again),
  // kNoProcess or kWaitFailed.
  int WaitForExit(DWORD milliseconds);

  // The id of the child started last while its handle is held, else 0.
  DWORD GetProcessId() const { return processId_; }

 private:
  void CloseChildEnds();

  std::unique_ptr<char[]> commandLine_;
  std::unique_ptr<char[]> application_;
  STARTUPINFOA startup_;
  KernelHandle process_;
  KernelHandle thread_;
  DWORD processId_ = 0;
  DWORD threadId_ = 0;
  bool interactiveDesktop_ = false;
  WORD showMode_ = SW_SHOWDEFAULT;
  // Output-only redirection.
  KernelHandle outChildOutput_;
  KernelHandle outChildError_;
  KernelHandle outParentRead_;
  // true: ReadOutput reads the output-only pipe; false: the full one.
  bool readOutputOnly_ = true;
  // Full redirection.
  KernelHandle fullChildInput_;
  KernelHandle fullParentInput_;
  KernelHandle fullParentRead_;
  KernelHandle fullChildOutput_;
};

#endif  // TALLYVAR_NETLIB_PROCESSLAUNCHER_H_
