#include "platform/graphics/CGContext.h"
