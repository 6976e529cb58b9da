#include "platform/ui/UITouch.h"
