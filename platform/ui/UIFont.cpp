#include "platform/ui/UIFont.h"
