#include "LongPath.h"
