#include "platform/ui/UINavigationBar.h"
