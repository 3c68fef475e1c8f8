#pragma once
// The libraries the game looks for by name (libX11, PulseAudio's) are not on Windows: the
// looks fail and the game goes SDL's own way.
#define RTLD_NOW 2
#define RTLD_NOLOAD 4
#define RTLD_LAZY 1
#define RTLD_LOCAL 0
#define RTLD_GLOBAL 8
inline void* dlopen(const char*, int) { return nullptr; }
inline void* dlsym(void*, const char*) { return nullptr; }
inline int dlclose(void*) { return 0; }
inline const char* dlerror() { return "not on Windows"; }
