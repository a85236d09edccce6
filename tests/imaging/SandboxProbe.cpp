// A helper built for the sandbox test: enters the HD Photo helper's sandbox (the same code the
// real helper links) and then does one thing, named by its first argument. What is allowed
// ends with "done" on stdout and exit 0; anything else must be killed by SIGSYS on the spot.
//
//   hdphoto-sandbox-probe <what> [path]
//   hdphoto-sandbox-probe --deny-sandbox <helper> <maxEdge>
//
// --deny-sandbox runs <helper> with the sandbox's system call refused (EPERM) by a filter put
// in front of it, as on a system without seccomp: the helper must then refuse to decode.
#include "platform/imaging/HdPhotoSandbox.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void say(const char* text)
{
    if (::write(STDOUT_FILENO, text, std::strlen(text)) < 0)
        std::_Exit(3);
}

int denySandboxAndRun(char* helper, char* maxEdge)
{
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    if (!ctx || seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(seccomp), 0) != 0
        || seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(prctl), 1,
                            SCMP_A0_32(SCMP_CMP_EQ, PR_SET_SECCOMP)) != 0
        || seccomp_load(ctx) != 0)
        return 4;
    char* argv[] = {helper, maxEdge, nullptr};
    ::execv(helper, argv);
    return 5;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "--deny-sandbox" && argc > 3)
        return denySandboxAndRun(argv[2], argv[3]);
    const char* path = argc > 2 ? argv[2] : "/etc/hostname";

    if (!imaging::hdphoto::enterSandbox()) {
        say("no sandbox\n");
        return 2;
    }
    if (what == "compute") { // allocate, touch, grow, free, write to stdout and stderr
        auto* block = static_cast<char*>(std::malloc(64 << 20));
        if (!block)
            return 1;
        std::memset(block, 1, 64 << 20);
        block = static_cast<char*>(std::realloc(block, 128 << 20));
        if (!block)
            return 1;
        std::free(block);
        void* small[1000];
        for (void*& p : small)
            p = std::malloc(100);
        for (void* p : small)
            std::free(p);
        if (::write(STDERR_FILENO, "", 0) < 0)
            return 1;
    } else if (what == "open") {
        const int fd = ::open(path, O_RDONLY);
        std::printf("opened %d\n", fd);
    } else if (what == "openat") {
        const int fd = ::openat(AT_FDCWD, path, O_WRONLY | O_CREAT, 0600);
        std::printf("opened %d\n", fd);
    } else if (what == "socket") {
        std::printf("socket %d\n", ::socket(AF_INET, SOCK_STREAM, 0));
    } else if (what == "exec") {
        char* args[] = {const_cast<char*>("/bin/true"), nullptr};
        ::execv(args[0], args);
    } else if (what == "fork") {
        std::printf("fork %d\n", int(::fork()));
    } else if (what == "ptrace") {
        std::printf("ptrace %ld\n", ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr));
    } else if (what == "map-executable") {
        void* p = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        std::printf("mapped %p\n", p);
    } else if (what == "write-elsewhere") { // a descriptor other than stdout and stderr
        std::printf("wrote %ld\n", long(::write(STDIN_FILENO, "x", 1)));
    } else {
        return 1;
    }
    say("done\n");
    return 0;
}
