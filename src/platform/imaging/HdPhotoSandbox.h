#pragma once
// The HD Photo helper's sandbox: a seccomp filter it installs once it has read its input.
// From then on the process may only compute, allocate memory (never executable), write to
// stdout and stderr, and exit; any other system call (open, socket, exec, ptrace, fork, ...)
// kills the whole process with SIGSYS. A decoder bug that hostile data turns into running
// code then finds nothing to reach but the two pipes back to the program.
// No Qt here: the helper links nothing but libjxr and libseccomp.

// GLIMMERLY_ASAN: built under AddressSanitizer, whose runtime needs a little more (both
// compilers' ways of saying so).
#if defined(__SANITIZE_ADDRESS__)
#define GLIMMERLY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLIMMERLY_ASAN 1
#endif
#endif

namespace imaging::hdphoto {

// Installs the filter for the calling process (it covers every thread, and cannot be lifted).
// False if it could not be installed: the caller must then not go on (fail closed).
bool enterSandbox();

} // namespace imaging::hdphoto
