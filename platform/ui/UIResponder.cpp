#include "platform/ui/UIResponder.h"
