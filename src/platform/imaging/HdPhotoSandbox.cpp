#include "platform/imaging/HdPhotoSandbox.h"

#include <cstdint>
#include <initializer_list>

#include <seccomp.h>
#include <sys/mman.h>
#include <unistd.h>


namespace imaging::hdphoto {
namespace {

// Owns a filter being built; released whether or not it was loaded.
struct Filter {
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_KILL_PROCESS);
    ~Filter()
    {
        if (ctx)
            seccomp_release(ctx);
    }
    bool allow(int syscall) { return seccomp_rule_add(ctx, SCMP_ACT_ALLOW, syscall, 0) == 0; }
    template <typename... Cmp>
    bool allowIf(int syscall, Cmp... cmp)
    {
        return seccomp_rule_add(ctx, SCMP_ACT_ALLOW, syscall, sizeof...(Cmp), cmp...) == 0;
    }
};

// Argument `arg` equals `value`; argument `arg` has exactly `value` in the bits of `mask`.
scmp_arg_cmp argIs(unsigned arg, std::uint32_t value)
{
    return scmp_arg_cmp{arg, SCMP_CMP_EQ, value, 0};
}
scmp_arg_cmp argBits(unsigned arg, std::uint32_t mask, std::uint32_t value)
{
    return scmp_arg_cmp{arg, SCMP_CMP_MASKED_EQ, mask, value};
}

} // namespace

bool enterSandbox()
{
    Filter f;
    if (!f.ctx)
        return false;
    // A system call of another ABI (32-bit int 0x80, x32) ends the process too, not just the
    // thread.
    if (seccomp_attr_set(f.ctx, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) != 0)
        return false;

    bool ok = true;
    // The reply and the reason for a failure; nothing else is open for writing.
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        ok = ok && f.allowIf(SCMP_SYS(write), argIs(0, std::uint32_t(fd)));
        ok = ok && f.allowIf(SCMP_SYS(writev), argIs(0, std::uint32_t(fd)));
    }
    // Memory as malloc and operator new take it: the heap, and anonymous mappings that are
    // never executable (no file can be mapped: there is none to open, and no descriptor but
    // the pipes and the input, which is already mapped or read).
    ok = ok && f.allow(SCMP_SYS(brk));
    ok = ok && f.allowIf(SCMP_SYS(mmap), argBits(2, PROT_EXEC, 0),
                         argBits(3, MAP_ANONYMOUS, MAP_ANONYMOUS));
    ok = ok && f.allow(SCMP_SYS(munmap));
    ok = ok && f.allow(SCMP_SYS(mremap));
    // Handing memory back (what free() and malloc_trim do) and hints on huge pages and core
    // dumps (malloc's and the sanitizers' runtimes): nothing that changes how the memory may be
    // used.
    for (int advice : {MADV_DONTNEED, MADV_FREE, MADV_HUGEPAGE, MADV_NOHUGEPAGE, MADV_DONTDUMP})
        ok = ok && f.allowIf(SCMP_SYS(madvise), argIs(2, std::uint32_t(advice)));
    // The time, for the helper's own decoding figure: served by the vDSO without a system call
    // where the clock source allows, and harmless where it does not.
    ok = ok && f.allow(SCMP_SYS(clock_gettime));
    // The end.
    ok = ok && f.allow(SCMP_SYS(exit_group));
    ok = ok && f.allow(SCMP_SYS(exit));
#ifdef GLIMMERLY_ASAN
    // AddressSanitizer's runtime takes down its signal stack on the way out (test and fuzz
    // builds only; the program's own build has no sanitizer).
    ok = ok && f.allow(SCMP_SYS(sigaltstack));
#endif
    if (!ok)
        return false;
    // seccomp_load sets no-new-privileges first (a filter needs it without CAP_SYS_ADMIN).
    return seccomp_load(f.ctx) == 0;
}

} // namespace imaging::hdphoto
