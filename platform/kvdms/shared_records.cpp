// The host's shared records, as a freshly started host holds them.
#include "zacc/kvdms.h"

extern "C" {
int64_t DMS_TINFO[KVDMS_TINFO_WORDS] = {};
char DMS_CARRC[8] = {'1'};
}
