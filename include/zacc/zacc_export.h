// Export macro of libzacc: dllexport while building it on Windows, dllimport
// for its users there, default visibility on ELF (all else stays hidden).
#ifndef ZACC_ZACC_EXPORT_H
#define ZACC_ZACC_EXPORT_H

#if defined(_WIN32)
#if defined(ZACC_BUILDING)
#define ZACC_API __declspec(dllexport)
#else
#define ZACC_API __declspec(dllimport)
#endif
#else
#define ZACC_API __attribute__((visibility("default")))
#endif

#endif
