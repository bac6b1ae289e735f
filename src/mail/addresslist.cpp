#include "addresslist.h"
