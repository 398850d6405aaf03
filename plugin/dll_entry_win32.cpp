#include <windows.h>

// The module keeps no per-process or per-thread state of its own beyond its static plug-in
// object, so every notification succeeds and nothing else happens here.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
