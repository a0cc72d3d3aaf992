#include "KRgb.h"
