// The windows see everything below them.
#include "commands/run.h"
