#include "frm_temp_window.h"
