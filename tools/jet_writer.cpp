#include "jet_writer.h"
