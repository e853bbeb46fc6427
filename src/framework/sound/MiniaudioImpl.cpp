// miniaudio is a single header; its implementation is compiled here and nowhere else.
#define MINIAUDIO_IMPLEMENTATION
#include <miniaudio.h>
