/*
 * Holds the one definition of the domain string declared in the header.
 */
#include "platform/web/NSError.h"

const char* const NSURLErrorDomain = "NSURLErrorDomain";
