#include "platform/ui/UIViewController.h"
