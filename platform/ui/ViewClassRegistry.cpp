#include "platform/ui/ViewClassRegistry.h"
