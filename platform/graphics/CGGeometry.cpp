#include "platform/graphics/CGGeometry.h"
