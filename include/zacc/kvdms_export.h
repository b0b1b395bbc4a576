// Export macro of libkvdms: dllexport while building it on Windows, dllimport
// for its users there, default visibility on ELF (all else stays hidden).
#ifndef ZACC_KVDMS_EXPORT_H
#define ZACC_KVDMS_EXPORT_H

#if defined(_WIN32)
#if defined(KVDMS_BUILDING)
#define KVDMS_API __declspec(dllexport)
#else
#define KVDMS_API __declspec(dllimport)
#endif
#else
#define KVDMS_API __attribute__((visibility("default")))
#endif

#endif
