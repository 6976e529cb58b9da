#include "platform/ui/UIImageView.h"
