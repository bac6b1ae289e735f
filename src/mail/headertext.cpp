#include "headertext.h"
