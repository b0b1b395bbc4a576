// Stand-in for the host's version service.
#ifndef ZACC_ZEVER_H
#define ZACC_ZEVER_H

#include <stdint.h>

#include "zacc/zever_export.h"

#ifdef __cplusplus
extern "C" {
#endif

// Sets *text to the version text of the product (selector 1); returns 0.
// The text stays valid until the next zever_set_version.
ZEVER_API int zever_vfversion(int32_t selector, const char **text);

// Replaces the version text (NULL restores the built-in one). The text is copied.
ZEVER_API void zever_set_version(const char *text);

#ifdef __cplusplus
}
#endif

#endif
