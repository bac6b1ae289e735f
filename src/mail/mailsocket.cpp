#include "mailsocket.h"
