#include <gtest/gtest.h>

#include "program.h"
