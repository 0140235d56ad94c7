#include "container/kaescodec.h"
