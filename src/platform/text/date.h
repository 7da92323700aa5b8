#pragma once
// Old place of the date type; new code includes "platform/core/date.h".
#include "platform/core/date.h"
