// A module for LoadableModule's tests: its entry point counts its calls in an environment
// variable, which the test reads without any symbol of the module.
#include <stdio.h>
#include <stdlib.h>

__attribute__((visibility("default"))) void loadable_module_probe_init(void)
{
    const char* before = getenv("TREVAN_PROBE_MODULE_INITS");
    char count[16];
    snprintf(count, sizeof count, "%d", (before ? atoi(before) : 0) + 1);
    setenv("TREVAN_PROBE_MODULE_INITS", count, 1);
}
