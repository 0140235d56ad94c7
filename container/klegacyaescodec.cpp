#include "container/klegacyaescodec.h"
