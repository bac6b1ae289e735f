#include "imapclient.h"
