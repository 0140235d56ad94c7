#include "container/crc.h"
