#include "platform/ui/LayoutElement.h"
