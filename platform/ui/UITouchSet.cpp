#include "platform/ui/UITouchSet.h"
