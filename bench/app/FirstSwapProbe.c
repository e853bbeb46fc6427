// Preloaded into a program whose start-up is measured: after the program's first buffer swap it
// writes one byte to the descriptor named by EMBR_FIRST_SWAP_FD, so that the measuring process
// learns the moment the first frame is on screen without the program knowing it is measured.
#define _GNU_SOURCE
#include <GL/glx.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

typedef void (*SwapBuffers)(Display*, GLXDrawable);

void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    static SwapBuffers next;
    static int told;
    if (!next)
        next = (SwapBuffers)dlsym(RTLD_NEXT, "glXSwapBuffers");
    if (next)
        next(display, drawable);
    if (told)
        return;
    told = 1;
    const char* fd = getenv("EMBR_FIRST_SWAP_FD");
    if (!fd)
        return;
    const int descriptor = atoi(fd);
    const char byte = 1;
    if (write(descriptor, &byte, 1) != 1) {
        // The measuring process is gone; nothing to tell.
    }
    close(descriptor);
}
