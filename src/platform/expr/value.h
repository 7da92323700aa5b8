#pragma once
// Old place of the value type; new code includes "platform/core/value.h".
#include "platform/core/value.h"
