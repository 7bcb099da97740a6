#include "tasks/restructuresteps.h"

bool RestructureSteps::restructureProject()
{
    return false;
}
