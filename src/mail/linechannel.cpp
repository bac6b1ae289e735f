#include "linechannel.h"
