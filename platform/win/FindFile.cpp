#include "FindFile.h"
