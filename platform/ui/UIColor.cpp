#include "platform/ui/UIColor.h"
