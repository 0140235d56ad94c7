// A program that stands in for netsh in tests. Each run appends its command
// line, as it received it, to the file named by TALLYVAR_STAND_IN_LOG (one
// line per run) and answers on its standard output as the comma-separated
// script TALLYVAR_STAND_IN_ANSWERS says for this run: the answer at the
// run's position in the log, or the script's last answer for later runs.
//
//   none    writes nothing (also without a script)
//   cr      one carriage return
//   crlf    a carriage return and a line feed
//   line    a line of text, as netsh writes when a command fails
//   stderr  a line of text on standard error
//   mega    1 MiB of text, far more than a pipe holds
//   hang    a line of text, then 8 s of sleep before ending
//   pause   1.5 s of sleep, then ends without writing
//   echo    copies standard input to standard output until its end
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool Write(HANDLE out, const std::string& text) {
  DWORD written = 0;
  return WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Records this run and returns its position among all runs logged.
size_t LogRun(const std::string& path) {
  if (path.empty()) return 0;
  size_t runs = 0;
  if (FILE* log = std::fopen(path.c_str(), "rb")) {
    for (int c; (c = std::fgetc(log)) != EOF;)
      if (c == '\n') ++runs;
    std::fclose(log);
  }
  if (FILE* log = std::fopen(path.c_str(), "ab")) {
    std::fprintf(log, "%s\n", GetCommandLineA());
    std::fclose(log);
  }
  return runs;
}

std::string AnswerFor(const std::string& script, size_t run) {
  if (script.empty()) return "none";
  std::string answer;
  size_t start = 0;
  for (size_t position = 0;; ++position) {
    const size_t comma = script.find(',', start);
    answer = script.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (position == run || comma == std::string::npos) return answer;
    start = comma + 1;
  }
}

}  // namespace

int main() {
  const size_t run = LogRun(Env("TALLYVAR_STAND_IN_LOG"));
  const std::string answer = AnswerFor(Env("TALLYVAR_STAND_IN_ANSWERS"), run);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (answer == "cr") {
    Write(out, "\r");
  } else if (answer == "crlf") {
    Write(out, "\r\n");
  } else if (answer == "line") {
    Write(out, "The command failed.\r\n");
  } else if (answer == "stderr") {
    Write(GetStdHandle(STD_ERROR_HANDLE), "An error line.\r\n");
  } else if (answer == "mega") {
    // 64-byte lines, written 64 KiB at a time.
    std::string block;
    for (int i = 0; i < 1024; ++i) block += std::string(63, 'x') + "\n";
    for (int i = 0; i < 16; ++i)
      if (!Write(out, block)) return 1;
  } else if (answer == "hang") {
    Write(out, "working\r\n");
    Sleep(8000);
  } else if (answer == "pause") {
    Sleep(1500);
  } else if (answer == "echo") {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(in, buffer, sizeof buffer, &read, nullptr) && read > 0)
      if (!Write(out, std::string(buffer, read))) return 1;
  } else if (answer != "none") {
    std::fprintf(stderr, "stand-in: unknown answer \"%s\"\n", answer.c_str());
    return 2;
  }
  return 0;
}
