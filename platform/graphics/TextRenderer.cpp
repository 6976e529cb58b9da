#include "platform/graphics/TextRenderer.h"
