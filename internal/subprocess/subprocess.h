#pragma once
// Child processes for tests that run this project's programs as a user would: start a
// program with its arguments (no shell), read what it writes to standard output and
// standard error, wait for it or stop it.
//
// `run` runs a program to its end; `Child` keeps one running while the test talks to it
// (a server whose first lines say where it listens). A child still running when its
// `Child` goes away is killed and reaped.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/error.h"

namespace subprocess {

// How a program ended and what it wrote.
struct Outcome {
  int status = -1;  // the exit status, or -1 when a signal ended it
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs the program (args[0], looked up in PATH when it has no slash) to its end, with the
// environment of this process plus `env` ("NAME=value" entries); a program still running
// after the time limit is killed.
base::Result<Outcome> run(const std::vector<std::string>& args, std::chrono::milliseconds limit,
                          const std::vector<std::string>& env = {});

// A running program whose standard output is read line by line; standard error goes to
// this process's own.
class Child {
 public:
  static base::Result<Child> start(const std::vector<std::string>& args);
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  ~Child();

  // The next line of standard output without its line feed; none at the end of the
  // output or when the time runs out.
  std::optional<std::string> readLine(std::chrono::milliseconds limit);
  // Sends SIGTERM and waits for the end; returns the exit status (-1 after a signal).
  int stop();

 private:
  Child(pid_t pid, int out) : pid_(pid), out_(out) {}
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
};

}  // namespace subprocess
