// Preloaded into the program by the hostile walk: a library whose exit handler takes two seconds, as a slow
// machine's teardown may. Its handler is registered before any library the program starts later, so it runs
// after theirs: a program that ends through the exit handlers with a thread still at work is caught with
// the other libraries already torn down under that thread.
#include <stdlib.h>
#include <unistd.h>

static void slow_teardown(void) { usleep(2000 * 1000); }

__attribute__((constructor)) static void install(void) { atexit(slow_teardown); }
