#pragma once
// Runs another program as a filter: bytes to its standard input, its standard
// output collected, within a time limit, a memory limit and a limit on what it
// may write. For decoders that leave a format to a program made for it (which
// is then never linked into this one).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>

namespace orv {

struct TChildOptions {
    int TimeoutMs = 60000;                 // wall-clock time, then the child is killed
    std::uint64_t MemoryBytes = 1ull << 30; // its address space (RLIMIT_AS)
    std::size_t MaxOutputBytes = 1 << 20;   // more on standard output: killed
    std::size_t MaxErrorBytes = 1 << 16;    // standard error beyond this is dropped
    // "NAME=value" entries set in the child's environment (the rest is this
    // process's).
    QStringList Environment;
    // When not -1: a descriptor of a file (a memory file, for instance) that
    // becomes the child's standard input in place of the input bytes, so that
    // the child can map it instead of receiving a copy through a pipe. Several
    // children may be given the same one: each reads it from its start. It
    // stays open here.
    int InputFile = -1;
    // When not -1: a descriptor (a memory file the caller sized) that the
    // child gets as its descriptor 3, to write a result too large for a pipe
    // into. It stays open here.
    int ResultFile = -1;
};

struct TChildResult {
    bool Started = false;      // the program could be executed
    bool TimedOut = false;     // killed at the time limit
    bool OutputTooLarge = false; // killed for writing more than allowed
    int ExitCode = -1;         // -1 when it ended by a signal
    int Signal = 0;            // the signal that ended it, 0 for none
    QByteArray Output;
    QByteArray Errors;         // its first MaxErrorBytes of standard error
    bool Succeeded() const { return Started && !TimedOut && !OutputTooLarge && ExitCode == 0; }
};

// The full path of a program found on PATH (or the path itself when it holds
// a slash and names an executable file); empty when there is none.
QString FindProgram(const QString& name);

// Runs program (a full path, as FindProgram gives) with args. The child gets
// only standard input, output and error and the ResultFile (every other
// descriptor is closed), the
// end signals unblocked, the environment and the limits; a child still running at the time limit
// is killed. Writing to a child that has ended never raises SIGPIPE here.
// Throws std::system_error when the pipes or the process cannot be made.
TChildResult RunChild(const QString& program, const QStringList& args, std::span<const std::uint8_t> input,
                      const TChildOptions& options);

} // namespace orv
