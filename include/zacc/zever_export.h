// Export macro of libzever: dllexport while building it on Windows, dllimport
// for its users there, default visibility on ELF (all else stays hidden).
#ifndef ZACC_ZEVER_EXPORT_H
#define ZACC_ZEVER_EXPORT_H

#if defined(_WIN32)
#if defined(ZEVER_BUILDING)
#define ZEVER_API __declspec(dllexport)
#else
#define ZEVER_API __declspec(dllimport)
#endif
#else
#define ZEVER_API __attribute__((visibility("default")))
#endif

#endif
