#include "platform/ui/UIEvent.h"
