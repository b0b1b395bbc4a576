// Export macro of libzacc_data: dllexport while building it on Windows,
// dllimport for its users there, default visibility on ELF.
#ifndef ZACC_DATA_EXPORT_H
#define ZACC_DATA_EXPORT_H

#if defined(_WIN32)
#if defined(ZACC_DATA_BUILDING)
#define ZACC_DATA_API __declspec(dllexport)
#else
#define ZACC_DATA_API __declspec(dllimport)
#endif
#else
#define ZACC_DATA_API __attribute__((visibility("default")))
#endif

#endif
