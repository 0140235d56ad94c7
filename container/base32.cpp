#include "container/base32.h"
