#include "zorvapathwick.h"

Zorvapathwick::Zorvapathwick()
{
    setGeometry(500, 500, 900, 500);
}
