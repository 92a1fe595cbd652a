#include "linecount.h"

LineEndCounter lineEndCounter()
{
    return countLineEndsScalar;
}
