#include "platform/terminal/terminal.h"
