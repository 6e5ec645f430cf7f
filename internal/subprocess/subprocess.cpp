/*
 * Runs programs for tests through posix_spawnp, with pipes carrying their output. run pipes
 * standard output and standard error and closes its own write ends, so end of file arrives once
 * the child's copies close. It then polls and drains both pipes until both end, kills the child
 * after the time limit, and reaps it. Child::start pipes only standard output. readLine buffers
 * reads in pending_ and hands out one line at a time, and stop or the destructor ends and reaps
 * the process. pipes closes any descriptor still held when a function returns early.
 */
#include "internal/subprocess/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

extern char** environ;

namespace subprocess {

using clock = std::chrono::steady_clock;

namespace {

// Closes both ends of the pipes it holds.
struct pipes {
  // -1 marks a closed or handed-off end; fds[k][0] reads and fds[k][1] writes.
  int fds[2][2] = {{-1, -1}, {-1, -1}};
  ~pipes() {
    for (auto& p : fds) {
      for (int& fd : p) {
        if (fd >= 0) ::close(fd);
      }
    }
  }
};

// Starts args with standard output (and, when errPipe is given, standard error) going into
// the write ends of the pipes; standard input reads nothing.
base::Result<pid_t> spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int outPipe,
                          int errPipe) {
  if (args.empty()) return base::failf("no program to run");
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // The child gets this process's environment followed by env; the pointers borrow strings that
  // outlive the spawn call.
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is /dev/null, so a child that reads it sees end of file at once.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The pipe ends are close-on-exec, but dup2 makes copies on 1 and 2 without that flag, so only
  // those copies reach the program.
  posix_spawn_file_actions_adddup2(&actions, outPipe, 1);
  if (errPipe >= 0) posix_spawn_file_actions_adddup2(&actions, errPipe, 2);
  pid_t pid = -1;
  const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number instead of setting errno.
  if (err != 0) return base::fail(base::systemError("spawn", args[0], err));
  return pid;
}

// A death by signal, such as the SIGKILL after run's time limit, gives -1.
int statusOf(int wstatus) { return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1; }

int reap(pid_t pid) {
  int wstatus = 0;
  // Waits interrupted by a signal are retried; any other failure gives -1.
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return statusOf(wstatus);
}

}  // namespace

base::Result<Outcome> run(const std::vector<std::string>& args, std::chrono::milliseconds limit,
                          const std::vector<std::string>& env) {
  pipes p;
  for (auto& fd : p.fds) {
    // Both pipes are close-on-exec, so the child keeps only the ends placed on 1 and 2.
    if (::pipe2(fd, O_CLOEXEC) != 0) return base::fail(base::systemError("pipe", args.at(0), errno));
  }
  auto pid = spawn(args, env, p.fds[0][1], p.fds[1][1]);
  if (!pid) return base::fail(pid.error());
  // Without closing the parent's write ends, read would never return 0, because this process would
  // still hold a writer.
  for (auto& fd : p.fds) {
    ::close(fd[1]);
    fd[1] = -1;
  }
  Outcome o;
  std::string* sinks[2] = {&o.out, &o.err};
  const auto end = clock::now() + limit;
  bool killed = false;
  // open counts the pipes not yet at end of file; the loop ends only when both are.
  for (int open = 2; open > 0;) {
    pollfd polls[2];
    int n = 0;
    for (int k = 0; k < 2; ++k) {
      if (p.fds[k][0] >= 0) polls[n++] = {p.fds[k][0], POLLIN, 0};
    }
    // Once the deadline passes the child gets SIGKILL once; after that, each poll waits up to a
    // second for the pipes to close.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
    if (left <= 0 && !killed) {
      ::kill(*pid, SIGKILL);
      killed = true;
    }
    // A poll failure other than EINTR stops reading and keeps what was collected; the child is
    // still reaped.
    if (::poll(polls, static_cast<nfds_t>(n), killed ? 1000 : static_cast<int>(left)) < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      if (polls[i].revents == 0) continue;
      // Maps the ready descriptor back to its pipe: 0 is standard output and 1 is standard error.
      const int k = polls[i].fd == p.fds[0][0] ? 0 : 1;
      char buf[4096];
      const ssize_t got = ::read(p.fds[k][0], buf, sizeof buf);
      // A read of 0 is end of file; an error other than EINTR is handled the same way and closes
      // that pipe.
      if (got > 0) {
        sinks[k]->append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(p.fds[k][0]);
        p.fds[k][0] = -1;
        --open;
      }
    }
  }
  // Reaped after both pipes close; a child killed at the limit reports status -1.
  o.status = reap(*pid);
  return o;
}

base::Result<Child> Child::start(const std::vector<std::string>& args) {
  pipes p;
  if (::pipe2(p.fds[0], O_CLOEXEC) != 0) return base::fail(base::systemError("pipe", args.at(0), errno));
  auto pid = spawn(args, {}, p.fds[0][1], -1);
  if (!pid) return base::fail(pid.error());
  // The read end moves into the Child, so pipes' destructor closes only the write end, which
  // leaves the child's standard output as the only writer.
  return Child(*pid, std::exchange(p.fds[0][0], -1));
}

// The moved-from Child keeps pid -1 and no descriptor, so its destructor neither kills nor closes
// anything.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), out_(std::exchange(other.out_, -1)), pending_(std::move(other.pending_)) {}

// A child not yet stopped is killed and reaped here, so no zombie is left.
Child::~Child() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    reap(pid_);
  }
  if (out_ >= 0) ::close(out_);
}

std::optional<std::string> Child::readLine(std::chrono::milliseconds limit) {
  const auto end = clock::now() + limit;
  for (;;) {
    // A buffered line is returned before any read, even after end of file or with no time left.
    if (auto nl = pending_.find('\n'); nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
    // After end of file, text without a final line feed stays in pending_ and is never returned.
    if (out_ < 0 || left <= 0) return std::nullopt;
    pollfd pfd{out_, POLLIN, 0};
    // A timeout or failed poll loops back, and the deadline check above ends the call.
    if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    const ssize_t got = ::read(out_, buf, sizeof buf);
    if (got > 0) {
      pending_.append(buf, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      ::close(out_);
      out_ = -1;
    }
  }
}

// Clearing pid_ keeps the destructor from signalling a reaped pid; a second stop returns -1.
int Child::stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  const int status = reap(pid_);
  pid_ = -1;
  return status;
}

}  // namespace subprocess
