#include "frm_headers.h"
