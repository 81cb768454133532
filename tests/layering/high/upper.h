// The higher folder of the layering check's fixture.
#pragma once
#include "low/lower_base.h"
