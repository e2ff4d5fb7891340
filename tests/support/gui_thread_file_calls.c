/* A preloaded library for the tests: records every file call the process's
 * main thread (the window's) makes on a watched folder, with the stack that
 * made it, so a test can say which road touched a user's path on the
 * window's thread.
 *
 * VEL_WATCH_ROOT names the folder, VEL_WATCH_LOG the log. Nothing is recorded
 * until the process arms the watch (gui_thread_file_calls_arm, found with
 * dlsym): the programs the test starts and the children it forks never
 * record, and the test's own set-up is left out. With
 * gui_thread_file_calls_refuse_watches on, no folder under the watched one
 * can be watched for changes.
 *
 * A record in the log:
 *   CALL <call> <path>
 *   FRAME <module> <offset, hexadecimal>     one a frame, innermost first,
 *                                            the shim's own left out
 *   END
 * Offsets are of the return address less one within the module, as
 * addr2line takes them.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

/* Takes the place of the C library's file functions, so that a preloaded process calls these
   wrappers first. Each wrapper finds the real function with REAL, reports its path through
   path_call() or its descriptor through fd_call(), and then calls the real function with the
   caller's arguments; only inotify_add_watch() can answer without it. The two reporters ask
   watching(), work out an absolute name and hand it to record(), which keeps just names under the
   root and writes the stack to the log. gui_thread_file_calls_arm() must have run first, since it
   fills the root, the log descriptor and the process id the others test. */
#define EXPORT __attribute__((visibility("default")))

/* The process that last called the arming function. A forked child inherits a copy of this state
   with armed still set, but its own getpid() differs, so watching() turns it down. */
static pid_t armed_pid;
/* Set only when the log is open, so record() never runs with log_fd at -1. */
static int armed;
/* A depth count and not a flag, kept for each thread: while it is above 0, file calls the shim's
   own work causes on that thread pass through unrecorded. */
static __thread int inside;

/* The folder as the environment spells it; real_root holds the same folder with symbolic links
   resolved. Both are needed: with /tmp/l a link to /data/w, stat("/tmp/l/a") matches root, while a
   read() of that file is named /data/w/a by /proc and matches real_root. */
static char root[PATH_MAX];
/* 0 means that no root has been read yet, which also makes under() refuse every path. */
static size_t root_length;
static char real_root[PATH_MAX];
/* Stays 0 when the root can't be resolved; under() then refuses this spelling and only root is
   compared. */
static size_t real_root_length;
static int log_fd = -1;

static void* next_call(const char* name)
{
    /* RTLD_NEXT searches the libraries after this one. A plain lookup by name could find the
       shim's own wrapper, which would then call itself without end. */
    return dlsym(RTLD_NEXT, name);
}

/* Declares a pointer local to the wrapper, filled at its first call and kept for later ones.
   __typeof__ lets a function pointer type be written before the variable's name. It expands to
   several statements, so it belongs at the top level of a function body, before real_name is used. */
#define REAL(type, name) \
    static __typeof__(type) real_##name; \
    if (!real_##name) \
        real_##name = (type)next_call(#name)

/* Cuts slashes off the end in place and gives the length left: "/tmp/w//" goes from 8 characters
   to "/tmp/w" with 6. under() needs this, as it expects the slash right after the folder's length. */
static void strip_slashes(char* path, size_t* length)
{
    *length = strlen(path);
    /* Stops at one character, so "/" stays "/" and does not become empty. */
    while (*length > 1 && path[*length - 1] == '/')
        path[--*length] = '\0';
}

/* Arms or disarms the watch in this process; the root and the log are read
 * from the environment at the first arming. */
EXPORT void gui_thread_file_calls_arm(int on)
{
    /* The realpath() below is this library's own wrapper; the raised count keeps that call out of
       the log. */
    ++inside;
    /* Once a root is stored, later armings keep it and the open log, even if the environment has
       changed since. */
    if (on && root_length == 0)
    {
        const char* watched = getenv("VEL_WATCH_ROOT");
        const char* log = getenv("VEL_WATCH_LOG");
        /* Both names must be set and not empty. Otherwise root_length stays 0, nothing is armed,
           and the next arming reads the environment again. */
        if (watched && *watched && log && *log)
        {
            snprintf(root, sizeof root, "%s", watched);
            strip_slashes(root, &root_length);
            char* resolved = realpath(root, NULL);
            if (resolved)
            {
                snprintf(real_root, sizeof real_root, "%s", resolved);
                free(resolved);
                strip_slashes(real_root, &real_root_length);
            }
            /* The raw system call goes past the open wrappers here. O_APPEND adds to a log that
               already has records, and O_CLOEXEC keeps the descriptor from programs the process
               starts. */
            log_fd = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        }
    }
    /* Taken anew at every call, so a forked child that arms itself watches its own main thread.
       The arming may come from any thread, because the process id is also the main thread's id. */
    armed_pid = getpid();
    armed = on && log_fd >= 0;
    --inside;
}

/* Whether the path is the folder itself or lies below it. With the folder "/tmp/w" (length 6),
   "/tmp/w" and "/tmp/w/a.jpg" match, but "/tmp/work" does not, as its character at index 6 is 'o'. */
static int under(const char* path, const char* folder, size_t length)
{
    /* path[length] may be read only after strncmp() has matched, which proves that the path has at
       least that many characters. */
    return length > 0 && strncmp(path, folder, length) == 0 && (path[length] == '\0' || path[length] == '/');
}

/* Whether this call is the window's and its path is to be resolved: armed,
 * in the armed process, on its main thread, not inside the shim. */
static int watching(void)
{
    /* The cheap test comes first: unarmed, a wrapper costs no system call here. On Linux the
       thread id equals the process id on the main thread alone, so the last comparison leaves out
       every other thread. */
    return armed && !inside && getpid() == armed_pid && (pid_t)syscall(SYS_gettid) == armed_pid;
}

/* Reads the name the kernel gives an open descriptor, links resolved. Answers 0 for a descriptor
   that isn't open. Sockets and pipes give names such as "pipe:[123]", which record() then drops
   because they aren't under the folder. */
static int descriptor_path(int fd, char* out, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    /* A raw call again, so that the readlinkat wrapper isn't entered. The kernel writes no
       terminator, hence the byte held back by size - 1 and the '\0' set below. */
    const long length = syscall(SYS_readlinkat, AT_FDCWD, link, out, size - 1);
    if (length <= 0)
        return 0;
    out[length] = '\0';
    return 1;
}

/* The path a call names, made absolute against the folder fd or the working
 * folder. */
static void absolute(int at, const char* path, char* out, size_t size)
{
    /* A null path becomes an empty name, which under() refuses; the real function still gets the
       null and answers for it. */
    if (!path)
    {
        out[0] = '\0';
        return;
    }
    if (path[0] == '/')
    {
        snprintf(out, size, "%s", path);
        return;
    }
    /* Names are joined and not tidied: "./a" in the working folder /tmp/w is recorded as
       "/tmp/w/./a". */
    char base[PATH_MAX];
    if (at == AT_FDCWD)
    {
        /* The raw call returns the length of the name, or -1 on failure, unlike the library's
           getcwd(), which returns a pointer. */
        if (syscall(SYS_getcwd, base, sizeof base) <= 0)
            base[0] = '\0';
    }
    else if (!descriptor_path(at, base, sizeof base))
        base[0] = '\0';
    snprintf(out, size, "%s/%s", base, path);
}

/* Goes on after a short write until the whole text is out; an error ends it and the rest of this
   text is dropped. The raw call keeps the log's own writes away from the write wrapper. */
static void write_all(const char* text, size_t length)
{
    while (length > 0)
    {
        const long written = syscall(SYS_write, log_fd, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= (size_t)written;
    }
}

/* Writes one record for a name under either spelling of the root and does nothing for others. Runs
   on the calling thread before the real call, so the record is there even if that call fails or
   blocks. */
static void record(const char* call, const char* path)
{
    if (!under(path, root, root_length) && !under(path, real_root, real_root_length))
        return;
    /* Raised before backtrace(), whose first use may load a library and so open files itself. */
    ++inside;
    /* At most 48 frames are kept; a deeper stack loses its outermost callers. */
    void* frames[48];
    const int count = backtrace(frames, 48);
    char text[PATH_MAX + 256];
    int length = snprintf(text, sizeof text, "CALL %s %s\n", call, path);
    write_all(text, (size_t)length);
    /* Looking up record()'s own address gives the base of the shim's module. Frames with the same
       base are the wrapper and its helpers and are skipped below, so the first frame written is
       the wrapper's caller. */
    Dl_info own;
    if (!dladdr((void*)&record, &own))
        own.dli_fbase = NULL;
    for (int i = 0; i < count; ++i)
    {
        Dl_info info;
        /* A return address points behind the call, perhaps already at the next source line. One
           byte less lies within the call: a return address of base + 0x1235 is written as 1234. */
        const uintptr_t address = (uintptr_t)frames[i] - 1;
        const int found = dladdr((void*)address, &info);
        if (found && info.dli_fbase == own.dli_fbase)
            continue;
        /* A frame in no known module, such as generated code, is written with "?" and its whole
           address, as there is no base to subtract. */
        if (found && info.dli_fname)
            length = snprintf(text, sizeof text, "FRAME %s %lx\n", info.dli_fname,
                              (unsigned long)(address - (uintptr_t)info.dli_fbase));
        else
            length = snprintf(text, sizeof text, "FRAME ? %lx\n", (unsigned long)address);
        write_all(text, (size_t)length);
    }
    write_all("END\n", 4);
    --inside;
}

/* Reports a call that names a path, relative to the folder descriptor at or, with AT_FDCWD, to the
   working folder. Nothing is resolved unless watching() agrees. */
static void path_call(const char* call, int at, const char* path)
{
    if (!watching())
        return;
    /* Room for a folder, a slash, a path and the terminator: 4095 + 1 + 4095 + 1 = 8192, twice
       PATH_MAX. */
    char full[PATH_MAX * 2];
    absolute(at, path, full, sizeof full);
    record(call, full);
}

/* Reports a call that has only a descriptor, by the name /proc gives it. Negative descriptors and
   those without a readable name go unrecorded. */
static void fd_call(const char* call, int fd)
{
    if (!watching() || fd < 0)
        return;
    char full[PATH_MAX];
    if (descriptor_path(fd, full, sizeof full))
        record(call, full);
}

/* Reads the optional mode only when the flags promise one, since fetching an argument the caller
   did not pass is undefined. __O_TMPFILE is the bare bit: O_TMPFILE also contains O_DIRECTORY, so
   testing that would take a plain folder open for one with a mode. Otherwise 0 is passed on and
   the real open ignores it. */
#define MODE_ARGUMENT(flags) \
    mode_t mode = 0; \
    if ((flags) & (O_CREAT | __O_TMPFILE)) \
    { \
        va_list arguments; \
        va_start(arguments, flags); \
        mode = va_arg(arguments, mode_t); \
        va_end(arguments); \
    }

/* Looks at a path. */
EXPORT int stat(const char* path, struct stat* buffer)
{
    REAL(int (*)(const char*, struct stat*), stat);
    path_call("stat", AT_FDCWD, path);
    return real_stat(path, buffer);
}
EXPORT int stat64(const char* path, struct stat64* buffer)
{
    /* The names ending in 64 are symbols of their own, which programs built for large file offsets
       call; without these wrappers their calls would be missed. */
    REAL(int (*)(const char*, struct stat64*), stat64);
    path_call("stat64", AT_FDCWD, path);
    return real_stat64(path, buffer);
}
EXPORT int lstat(const char* path, struct stat* buffer)
{
    REAL(int (*)(const char*, struct stat*), lstat);
    path_call("lstat", AT_FDCWD, path);
    return real_lstat(path, buffer);
}
EXPORT int lstat64(const char* path, struct stat64* buffer)
{
    REAL(int (*)(const char*, struct stat64*), lstat64);
    path_call("lstat64", AT_FDCWD, path);
    return real_lstat64(path, buffer);
}
EXPORT int fstatat(int at, const char* path, struct stat* buffer, int flags)
{
    REAL(int (*)(int, const char*, struct stat*, int), fstatat);
    /* With an empty path and AT_EMPTY_PATH the call is about the descriptor itself, so the name
       comes from the descriptor and not from joining a folder with nothing. */
    if (path && *path)
        path_call("fstatat", at, path);
    else
        fd_call("fstatat", at);
    return real_fstatat(at, path, buffer, flags);
}
EXPORT int fstatat64(int at, const char* path, struct stat64* buffer, int flags)
{
    REAL(int (*)(int, const char*, struct stat64*, int), fstatat64);
    if (path && *path)
        path_call("fstatat64", at, path);
    else
        fd_call("fstatat64", at);
    return real_fstatat64(at, path, buffer, flags);
}
EXPORT int statx(int at, const char* path, int flags, unsigned int mask, struct statx* buffer)
{
    REAL(int (*)(int, const char*, int, unsigned int, struct statx*), statx);
    if (path && *path)
        path_call("statx", at, path);
    else
        fd_call("statx", at);
    return real_statx(at, path, flags, mask, buffer);
}
EXPORT int __xstat64(int version, const char* path, struct stat64* buffer)
{
    /* Programs built against older glibc headers reach stat64() through this symbol, with a
       version number in front that is passed on as it came. */
    REAL(int (*)(int, const char*, struct stat64*), __xstat64);
    path_call("__xstat64", AT_FDCWD, path);
    return real___xstat64(version, path, buffer);
}
EXPORT int __lxstat64(int version, const char* path, struct stat64* buffer)
{
    REAL(int (*)(int, const char*, struct stat64*), __lxstat64);
    path_call("__lxstat64", AT_FDCWD, path);
    return real___lxstat64(version, path, buffer);
}
EXPORT int access(const char* path, int how)
{
    REAL(int (*)(const char*, int), access);
    path_call("access", AT_FDCWD, path);
    return real_access(path, how);
}
EXPORT int faccessat(int at, const char* path, int how, int flags)
{
    REAL(int (*)(int, const char*, int, int), faccessat);
    path_call("faccessat", at, path);
    return real_faccessat(at, path, how, flags);
}
EXPORT int euidaccess(const char* path, int how)
{
    REAL(int (*)(const char*, int), euidaccess);
    path_call("euidaccess", AT_FDCWD, path);
    return real_euidaccess(path, how);
}
EXPORT int statvfs(const char* path, struct statvfs* buffer)
{
    REAL(int (*)(const char*, struct statvfs*), statvfs);
    path_call("statvfs", AT_FDCWD, path);
    return real_statvfs(path, buffer);
}
EXPORT int statvfs64(const char* path, struct statvfs64* buffer)
{
    REAL(int (*)(const char*, struct statvfs64*), statvfs64);
    path_call("statvfs64", AT_FDCWD, path);
    return real_statvfs64(path, buffer);
}
EXPORT char* realpath(const char* path, char* resolved)
{
    REAL(char* (*)(const char*, char*), realpath);
    path_call("realpath", AT_FDCWD, path);
    return real_realpath(path, resolved);
}
EXPORT char* canonicalize_file_name(const char* path)
{
    REAL(char* (*)(const char*), canonicalize_file_name);
    path_call("canonicalize_file_name", AT_FDCWD, path);
    return real_canonicalize_file_name(path);
}
EXPORT ssize_t readlink(const char* path, char* buffer, size_t size)
{
    REAL(ssize_t (*)(const char*, char*, size_t), readlink);
    path_call("readlink", AT_FDCWD, path);
    return real_readlink(path, buffer, size);
}
EXPORT ssize_t readlinkat(int at, const char* path, char* buffer, size_t size)
{
    REAL(ssize_t (*)(int, const char*, char*, size_t), readlinkat);
    path_call("readlinkat", at, path);
    return real_readlinkat(at, path, buffer, size);
}

/* Opens. */
EXPORT int open(const char* path, int flags, ...)
{
    MODE_ARGUMENT(flags);
    REAL(int (*)(const char*, int, ...), open);
    path_call("open", AT_FDCWD, path);
    return real_open(path, flags, mode);
}
EXPORT int open64(const char* path, int flags, ...)
{
    MODE_ARGUMENT(flags);
    REAL(int (*)(const char*, int, ...), open64);
    path_call("open64", AT_FDCWD, path);
    return real_open64(path, flags, mode);
}
EXPORT int __open_2(const char* path, int flags)
{
    /* Fortified builds call this form when open() has no mode argument and the flags aren't known
       at compile time; so there is no mode to read. */
    REAL(int (*)(const char*, int), __open_2);
    path_call("__open_2", AT_FDCWD, path);
    return real___open_2(path, flags);
}
EXPORT int __open64_2(const char* path, int flags)
{
    REAL(int (*)(const char*, int), __open64_2);
    path_call("__open64_2", AT_FDCWD, path);
    return real___open64_2(path, flags);
}
EXPORT int openat(int at, const char* path, int flags, ...)
{
    MODE_ARGUMENT(flags);
    REAL(int (*)(int, const char*, int, ...), openat);
    path_call("openat", at, path);
    return real_openat(at, path, flags, mode);
}
EXPORT int openat64(int at, const char* path, int flags, ...)
{
    MODE_ARGUMENT(flags);
    REAL(int (*)(int, const char*, int, ...), openat64);
    path_call("openat64", at, path);
    return real_openat64(at, path, flags, mode);
}
EXPORT int __openat_2(int at, const char* path, int flags)
{
    REAL(int (*)(int, const char*, int), __openat_2);
    path_call("__openat_2", at, path);
    return real___openat_2(at, path, flags);
}
EXPORT int creat(const char* path, mode_t mode)
{
    REAL(int (*)(const char*, mode_t), creat);
    path_call("creat", AT_FDCWD, path);
    return real_creat(path, mode);
}
EXPORT int creat64(const char* path, mode_t mode)
{
    REAL(int (*)(const char*, mode_t), creat64);
    path_call("creat64", AT_FDCWD, path);
    return real_creat64(path, mode);
}
EXPORT FILE* fopen(const char* path, const char* how)
{
    /* The C library opens the file inside itself without coming through the open wrappers, so
       fopen needs its own, and one call gives one record. */
    REAL(FILE* (*)(const char*, const char*), fopen);
    path_call("fopen", AT_FDCWD, path);
    return real_fopen(path, how);
}
EXPORT FILE* fopen64(const char* path, const char* how)
{
    REAL(FILE* (*)(const char*, const char*), fopen64);
    path_call("fopen64", AT_FDCWD, path);
    return real_fopen64(path, how);
}
EXPORT int mkstemp(char* pattern)
{
    REAL(int (*)(char*), mkstemp);
    /* Recorded before the real call fills in the pattern, so the log shows the name with its
       XXXXXX and not the file that is made. */
    path_call("mkstemp", AT_FDCWD, pattern);
    return real_mkstemp(pattern);
}

/* Folders and their listings. */
EXPORT DIR* opendir(const char* path)
{
    REAL(DIR* (*)(const char*), opendir);
    path_call("opendir", AT_FDCWD, path);
    return real_opendir(path);
}
EXPORT DIR* fdopendir(int fd)
{
    REAL(DIR* (*)(int), fdopendir);
    fd_call("fdopendir", fd);
    return real_fdopendir(fd);
}
EXPORT struct dirent* readdir(DIR* folder)
{
    REAL(struct dirent* (*)(DIR*), readdir);
    /* dirfd() needs a valid folder, so a null one is kept from it. Each call is a record: listing
       a folder with 3 files takes 6 calls, for the files, ".", ".." and the closing null. */
    if (folder)
        fd_call("readdir", dirfd(folder));
    return real_readdir(folder);
}
EXPORT struct dirent64* readdir64(DIR* folder)
{
    REAL(struct dirent64* (*)(DIR*), readdir64);
    if (folder)
        fd_call("readdir64", dirfd(folder));
    return real_readdir64(folder);
}
EXPORT ssize_t getdents64(int fd, void* buffer, size_t size)
{
    REAL(ssize_t (*)(int, void*, size_t), getdents64);
    fd_call("getdents64", fd);
    return real_getdents64(fd, buffer, size);
}
EXPORT int mkdir(const char* path, mode_t mode)
{
    REAL(int (*)(const char*, mode_t), mkdir);
    path_call("mkdir", AT_FDCWD, path);
    return real_mkdir(path, mode);
}
EXPORT int mkdirat(int at, const char* path, mode_t mode)
{
    REAL(int (*)(int, const char*, mode_t), mkdirat);
    path_call("mkdirat", at, path);
    return real_mkdirat(at, path, mode);
}
EXPORT int rmdir(const char* path)
{
    REAL(int (*)(const char*), rmdir);
    path_call("rmdir", AT_FDCWD, path);
    return real_rmdir(path);
}

/* One value for all threads, separate from armed: switching the recording off doesn't end the
   refusal. */
static int refusing_watches;

/* While on, no folder under the watched one can be watched for changes (as
 * when the system's watches ran out), on any thread. */
EXPORT void gui_thread_file_calls_refuse_watches(int on)
{
    /* Has an effect only once an arming has stored the root, because under() refuses everything
       while the lengths are 0. */
    refusing_watches = on;
}

/* A watch on a path looks the path up. */
EXPORT int inotify_add_watch(int fd, const char* path, uint32_t mask)
{
    REAL(int (*)(int, const char*, uint32_t), inotify_add_watch);
    /* Comes before the refusal, so a refused watch is recorded as well. */
    path_call("inotify_add_watch", AT_FDCWD, path);
    if (refusing_watches && path &&
        (under(path, root, root_length) || under(path, real_root, real_root_length)))
    {
        /* The error the kernel gives when the user's limit of inotify watches is reached, so the
           caller takes its usual road for that case. */
        errno = ENOSPC;
        return -1;
    }
    return real_inotify_add_watch(fd, path, mask);
}

/* Changes of names and contents. */
EXPORT int rename(const char* from, const char* to)
{
    REAL(int (*)(const char*, const char*), rename);
    /* Both ends are reported, each judged alone: a move within the folder gives two records, a
       move into or out of it gives one. */
    path_call("rename", AT_FDCWD, from);
    path_call("rename", AT_FDCWD, to);
    return real_rename(from, to);
}
EXPORT int renameat(int from_at, const char* from, int to_at, const char* to)
{
    REAL(int (*)(int, const char*, int, const char*), renameat);
    path_call("renameat", from_at, from);
    path_call("renameat", to_at, to);
    return real_renameat(from_at, from, to_at, to);
}
EXPORT int renameat2(int from_at, const char* from, int to_at, const char* to, unsigned int flags)
{
    REAL(int (*)(int, const char*, int, const char*, unsigned int), renameat2);
    path_call("renameat2", from_at, from);
    path_call("renameat2", to_at, to);
    return real_renameat2(from_at, from, to_at, to, flags);
}
EXPORT int link(const char* from, const char* to)
{
    REAL(int (*)(const char*, const char*), link);
    path_call("link", AT_FDCWD, from);
    path_call("link", AT_FDCWD, to);
    return real_link(from, to);
}
EXPORT int linkat(int from_at, const char* from, int to_at, const char* to, int flags)
{
    REAL(int (*)(int, const char*, int, const char*, int), linkat);
    path_call("linkat", from_at, from);
    path_call("linkat", to_at, to);
    return real_linkat(from_at, from, to_at, to, flags);
}
EXPORT int unlink(const char* path)
{
    REAL(int (*)(const char*), unlink);
    path_call("unlink", AT_FDCWD, path);
    return real_unlink(path);
}
EXPORT int unlinkat(int at, const char* path, int flags)
{
    REAL(int (*)(int, const char*, int), unlinkat);
    path_call("unlinkat", at, path);
    return real_unlinkat(at, path, flags);
}
EXPORT int chmod(const char* path, mode_t mode)
{
    REAL(int (*)(const char*, mode_t), chmod);
    path_call("chmod", AT_FDCWD, path);
    return real_chmod(path, mode);
}
EXPORT int truncate(const char* path, off_t length)
{
    REAL(int (*)(const char*, off_t), truncate);
    path_call("truncate", AT_FDCWD, path);
    return real_truncate(path, length);
}
EXPORT int truncate64(const char* path, off64_t length)
{
    REAL(int (*)(const char*, off64_t), truncate64);
    path_call("truncate64", AT_FDCWD, path);
    return real_truncate64(path, length);
}
EXPORT int utimensat(int at, const char* path, const struct timespec times[2], int flags)
{
    REAL(int (*)(int, const char*, const struct timespec*, int), utimensat);
    /* With a null path there is nothing to join, so the record goes by what the descriptor points
       at. */
    if (path)
        path_call("utimensat", at, path);
    else
        fd_call("utimensat", at);
    return real_utimensat(at, path, times, flags);
}
EXPORT int utimes(const char* path, const struct timeval times[2])
{
    REAL(int (*)(const char*, const struct timeval*), utimes);
    path_call("utimes", AT_FDCWD, path);
    return real_utimes(path, times);
}

/* Calls on a descriptor of a watched file. */
EXPORT ssize_t read(int fd, void* buffer, size_t size)
{
    /* Covers each read() on any descriptor; fd_call() looks its name up anew every time, as a
       number may be closed and given to another file between calls. */
    REAL(ssize_t (*)(int, void*, size_t), read);
    fd_call("read", fd);
    return real_read(fd, buffer, size);
}
EXPORT ssize_t write(int fd, const void* buffer, size_t size)
{
    REAL(ssize_t (*)(int, const void*, size_t), write);
    fd_call("write", fd);
    return real_write(fd, buffer, size);
}
EXPORT ssize_t pread(int fd, void* buffer, size_t size, off_t offset)
{
    REAL(ssize_t (*)(int, void*, size_t, off_t), pread);
    fd_call("pread", fd);
    return real_pread(fd, buffer, size, offset);
}
EXPORT ssize_t pread64(int fd, void* buffer, size_t size, off64_t offset)
{
    REAL(ssize_t (*)(int, void*, size_t, off64_t), pread64);
    fd_call("pread64", fd);
    return real_pread64(fd, buffer, size, offset);
}
EXPORT ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset)
{
    REAL(ssize_t (*)(int, const void*, size_t, off_t), pwrite);
    fd_call("pwrite", fd);
    return real_pwrite(fd, buffer, size, offset);
}
EXPORT ssize_t pwrite64(int fd, const void* buffer, size_t size, off64_t offset)
{
    REAL(ssize_t (*)(int, const void*, size_t, off64_t), pwrite64);
    fd_call("pwrite64", fd);
    return real_pwrite64(fd, buffer, size, offset);
}
EXPORT ssize_t readv(int fd, const struct iovec* parts, int count)
{
    REAL(ssize_t (*)(int, const struct iovec*, int), readv);
    fd_call("readv", fd);
    return real_readv(fd, parts, count);
}
EXPORT ssize_t writev(int fd, const struct iovec* parts, int count)
{
    REAL(ssize_t (*)(int, const struct iovec*, int), writev);
    fd_call("writev", fd);
    return real_writev(fd, parts, count);
}
EXPORT size_t fread(void* buffer, size_t size, size_t count, FILE* stream)
{
    REAL(size_t (*)(void*, size_t, size_t, FILE*), fread);
    /* One record for each call, whether the stream's buffer answers it or the file has to be read.
       The null test keeps fileno() from a missing stream. */
    if (stream)
        fd_call("fread", fileno(stream));
    return real_fread(buffer, size, count, stream);
}
EXPORT size_t fwrite(const void* buffer, size_t size, size_t count, FILE* stream)
{
    REAL(size_t (*)(const void*, size_t, size_t, FILE*), fwrite);
    if (stream)
        fd_call("fwrite", fileno(stream));
    return real_fwrite(buffer, size, count, stream);
}
EXPORT int fstat(int fd, struct stat* buffer)
{
    REAL(int (*)(int, struct stat*), fstat);
    fd_call("fstat", fd);
    return real_fstat(fd, buffer);
}
EXPORT int fstat64(int fd, struct stat64* buffer)
{
    REAL(int (*)(int, struct stat64*), fstat64);
    fd_call("fstat64", fd);
    return real_fstat64(fd, buffer);
}
EXPORT int fsync(int fd)
{
    REAL(int (*)(int), fsync);
    fd_call("fsync", fd);
    return real_fsync(fd);
}
EXPORT int fdatasync(int fd)
{
    REAL(int (*)(int), fdatasync);
    fd_call("fdatasync", fd);
    return real_fdatasync(fd);
}
EXPORT int ftruncate(int fd, off_t length)
{
    REAL(int (*)(int, off_t), ftruncate);
    fd_call("ftruncate", fd);
    return real_ftruncate(fd, length);
}
EXPORT int ftruncate64(int fd, off64_t length)
{
    REAL(int (*)(int, off64_t), ftruncate64);
    fd_call("ftruncate64", fd);
    return real_ftruncate64(fd, length);
}
EXPORT int futimens(int fd, const struct timespec times[2])
{
    REAL(int (*)(int, const struct timespec*), futimens);
    fd_call("futimens", fd);
    return real_futimens(fd, times);
}
