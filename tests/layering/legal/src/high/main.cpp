/*
 * A program that does nothing but exit with success at once.
 */
#include <unistd.h>

#include "high/high.h"
int main() { return 0; }
