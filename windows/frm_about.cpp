#include "frm_about.h"
