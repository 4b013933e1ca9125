#include "passages.h"
