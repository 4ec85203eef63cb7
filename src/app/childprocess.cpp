#include "app/childprocess.h"

#include "app/endsignals.h"
#include "app/filenames.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <algorithm>
#include <vector>

extern char** environ;

namespace orv {

namespace {

// A pipe's usual capacity, and the largest an unprivileged process may ask for
// without changing the system's limit (fs.pipe-max-size).
constexpr std::size_t kPipeBytes = 64 << 10;
constexpr std::size_t kLargePipeBytes = 1 << 20;
constexpr std::size_t kReservedOutputBytes = std::size_t(256) << 20;

[[noreturn]] void SystemFailure(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

void Pipe(Fd& read, Fd& write) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) SystemFailure("pipe2");
    read.fd = p[0];
    write.fd = p[1];
}

// What the child needs, prepared before it is started.
struct TChildStart {
    const char* Path;
    char* const* Argv;
    char* const* Envp;
    int In, Out, Err, Report;
    const TChildOptions* Options;
    sigset_t Mask; // the starting thread's signal mask
};

// The child until its exec. It shares this process's memory (see RunChild), so
// it makes only system calls, async-signal-safe ones. A failed exec writes
// its errno to report (closed on a successful exec).
[[noreturn]] void BecomeChild(const TChildStart& start) {
    const char* const path = start.Path;
    char* const* const argv = start.Argv;
    char* const* const envp = start.Envp;
    const int in = start.In, out = start.Out, err = start.Err;
    int report = start.Report;
    const TChildOptions& options = *start.Options;
    // No handler of this process may run in the child: every signal with
    // one gets its default action before the signals are let through again.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction action{};
        if (::sigaction(sig, nullptr, &action) != 0) continue;
        if (action.sa_handler == SIG_IGN || action.sa_handler == SIG_DFL) continue;
        action.sa_handler = SIG_DFL;
        action.sa_flags = 0;
        ::sigaction(sig, &action, nullptr);
    }
    ::pthread_sigmask(SIG_SETMASK, &start.Mask, nullptr);
    UnblockEndSignals();
    const rlimit memory{rlim_t(options.MemoryBytes), rlim_t(options.MemoryBytes)};
    ::setrlimit(RLIMIT_AS, &memory);
    const rlim_t seconds = rlim_t(options.TimeoutMs / 1000 + 1);
    const rlimit cpu{seconds, seconds};
    ::setrlimit(RLIMIT_CPU, &cpu);
    // The report moves above the descriptors the child keeps before they take
    // their places (the result file may sit at 3 or 4 here); it stays where
    // it lands, closed by a successful exec.
    report = ::fcntl(report, F_DUPFD_CLOEXEC, 5);
    const int result = options.ResultFile;
    if (report >= 0 && ::dup2(in, 0) >= 0 && ::dup2(out, 1) >= 0 && ::dup2(err, 2) >= 0 &&
        (result < 0 || ::dup2(result, 3) >= 0)) {
        // dup2 onto itself keeps the close-on-exec flag a memory file is made with.
        if (result >= 0) ::fcntl(3, F_SETFD, 0);
        ::close_range(result >= 0 ? 4 : 3, unsigned(report) - 1, 0);
        ::close_range(unsigned(report) + 1, ~0u, 0);
        ::execve(path, argv, envp);
    }
    const int error = errno;
    if (report >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(report, &error, sizeof error);
    }
    ::_exit(127);
}

// Appends what fd has to buffer, up to max bytes kept (read straight into
// it); what comes beyond them is read and dropped. False at its end.
bool Drain(int fd, QByteArray& buffer, std::size_t max, bool& overflow) {
    char spill[65536];
    for (;;) {
        const qsizetype had = buffer.size();
        const std::size_t room = max > std::size_t(had) ? max - std::size_t(had) : 0;
        ssize_t n;
        if (room > 0) {
            const std::size_t ask = std::min(room, kLargePipeBytes);
            buffer.resize(had + qsizetype(ask));
            n = ::read(fd, buffer.data() + had, ask);
            buffer.resize(had + qsizetype(n > 0 ? n : 0));
        } else if ((n = ::read(fd, spill, sizeof spill)) > 0) {
            overflow = true;
        }
        if (n > 0) continue;
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

} // namespace

QString FindProgram(const QString& name) {
    if (name.contains(QLatin1Char('/'))) {
        const QFileInfo f(name);
        return f.isFile() && f.isExecutable() ? f.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(name);
}

TChildResult RunChild(const QString& program, const QStringList& args, std::span<const std::uint8_t> input,
                      const TChildOptions& options) {
    const QByteArray path = FileNameBytes(program);
    std::vector<QByteArray> argBytes{path};
    for (const QString& a : args) argBytes.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& a : argBytes) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The environment, prepared before the fork (the child may not allocate).
    std::vector<QByteArray> envBytes;
    for (const QString& e : options.Environment) envBytes.push_back(e.toUtf8());
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        if (std::none_of(envBytes.begin(), envBytes.begin() + options.Environment.size(),
                         [&](const QByteArray& set) { return set.startsWith(name); }))
            envBytes.push_back(entry);
    }
    std::vector<char*> envp;
    for (QByteArray& e : envBytes) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Standard input is a socket, so that writing to a child that has ended
    // can ask for no SIGPIPE (MSG_NOSIGNAL).
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) SystemFailure("socketpair");
    Fd inOurs(pair[0]), inTheirs(pair[1]);
    ::shutdown(inOurs.fd, SHUT_RD);
    Fd outOurs, outTheirs, errOurs, errTheirs;
    Pipe(outOurs, outTheirs);
    // A larger pipe for a large output (as far as the system allows one): the
    // child waits for this process less often.
    if (options.MaxOutputBytes > kPipeBytes) ::fcntl(outOurs.fd, F_SETPIPE_SZ, int(std::min<std::size_t>(options.MaxOutputBytes, kLargePipeBytes)));
    Pipe(errOurs, errTheirs);
    Fd reportOurs, reportTheirs;
    Pipe(reportOurs, reportTheirs);

    // Each child reads the file from its start.
    if (options.InputFile >= 0) ::lseek(options.InputFile, 0, SEEK_SET);
    // The child shares this process's memory until its exec (CLONE_VM, on a
    // stack of its own) while this thread waits (CLONE_VFORK): a fork would
    // copy the page tables of all this process has mapped and make each page
    // it writes afterwards fault once. Every signal stays blocked until the
    // child has put its handlers back to their defaults.
    TChildStart start{path.constData(), argv.data(), envp.data(),
                      options.InputFile >= 0 ? options.InputFile : inTheirs.fd, outTheirs.fd, errTheirs.fd,
                      reportTheirs.fd, &options, {}};
    constexpr std::size_t kStackBytes = 256 << 10;
    void* const stack = ::mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) SystemFailure("mmap");
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &start.Mask);
    const pid_t pid = ::clone([](void* s) -> int { BecomeChild(*static_cast<const TChildStart*>(s)); },
                              static_cast<char*>(stack) + kStackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    const int cloneError = errno;
    ::pthread_sigmask(SIG_SETMASK, &start.Mask, nullptr);
    ::munmap(stack, kStackBytes);
    errno = cloneError;
    if (pid < 0) SystemFailure("clone");
    inTheirs.Close();
    reportTheirs.Close();
    outTheirs.Close();
    errTheirs.Close();
    for (int fd : {inOurs.fd, outOurs.fd, errOurs.fd}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    TChildResult r;
    // Room for an output as large as allowed, up to a bound: its pages are
    // taken only as it is written, and it is never copied to grow.
    r.Output.reserve(qsizetype(std::min(options.MaxOutputBytes, kReservedOutputBytes)));
    // Blocks until the exec has happened (nothing to read) or failed (its errno).
    int execError = 0;
    ssize_t got;
    while ((got = ::read(reportOurs.fd, &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    r.Started = got == 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.TimeoutMs);
    std::size_t written = 0;
    if (input.empty() || options.InputFile >= 0) inOurs.Close();
    bool errOverflow = false;
    while (outOurs.fd >= 0 || errOurs.fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.TimedOut = true;
            break;
        }
        pollfd fds[3];
        nfds_t n = 0;
        const auto watch = [&](const Fd& f, short events) {
            if (f.fd >= 0) fds[n++] = {f.fd, events, 0};
        };
        watch(inOurs, POLLOUT);
        watch(outOurs, POLLIN);
        watch(errOurs, POLLIN);
        if (::poll(fds, n, int(std::min<long long>(left.count(), 1000))) < 0) {
            if (errno == EINTR) continue;
            SystemFailure("poll");
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == inOurs.fd) {
                const ssize_t k = ::send(inOurs.fd, input.data() + written, input.size() - written,
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (k > 0) written += std::size_t(k);
                // A child that stops reading early (it has all it needs, or it failed) ends our writing.
                if ((k < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) inOurs.Close();
            } else if (fds[i].fd == outOurs.fd) {
                if (!Drain(outOurs.fd, r.Output, options.MaxOutputBytes, r.OutputTooLarge)) outOurs.Close();
            } else if (fds[i].fd == errOurs.fd) {
                if (!Drain(errOurs.fd, r.Errors, options.MaxErrorBytes, errOverflow)) errOurs.Close();
            }
        }
        if (r.OutputTooLarge) break;
    }
    if (r.TimedOut || r.OutputTooLarge) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) r.ExitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) r.Signal = WTERMSIG(status);
    return r;
}

} // namespace orv
