#include "platform/ui/LayoutLoader.h"
