// On Windows the module imports Node-API from "node.exe" with delay loading.
// This hook answers that request with whichever executable loaded the module,
// so that hosts with another file name work too.
#ifdef _WIN32
#include <windows.h>

#include <delayimp.h>
#include <string.h>

static FARPROC WINAPI load_from_host(unsigned event, PDelayLoadInfo info) {
  if (event == dliNotePreLoadLibrary && _stricmp(info->szDll, "node.exe") == 0) {
    return reinterpret_cast<FARPROC>(GetModuleHandle(nullptr));
  }
  return nullptr;
}

// Microsoft's delayimp.h declares the hook const, MinGW-w64's does not (its
// declaration already gives the C linkage).
#ifdef _MSC_VER
extern "C" const PfnDliHook __pfnDliNotifyHook2 = load_from_host;
#else
PfnDliHook __pfnDliNotifyHook2 = load_from_host;
#endif
#endif
