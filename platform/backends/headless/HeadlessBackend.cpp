#include "platform/backends/headless/HeadlessBackend.h"
