#include "mimemessage.h"
