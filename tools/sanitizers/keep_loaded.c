// Preloaded into the sanitizer run: every library a program opens stays loaded until it exits.
// LeakSanitizer reports at exit and names each leak by the library its allocating code lies
// in; a library already closed (the Mesa driver when the display closes, a Qt plugin when its
// application ends) leaves only "<unknown module>", which no suppression can name. The
// libraries' destructors still run, at exit.
#define _GNU_SOURCE
#include <dlfcn.h>

void* dlopen(const char* file, int mode)
{
    // The next dlopen: the C library's, or AddressSanitizer's, which then calls the C library's.
    static void* (*next)(const char*, int);
    if (!next)
        next = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    return next(file, mode | RTLD_NODELETE);
}
