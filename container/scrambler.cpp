#include "container/scrambler.h"
