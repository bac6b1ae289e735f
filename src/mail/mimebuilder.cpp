#include "mimebuilder.h"
