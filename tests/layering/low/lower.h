// The lower folder of the layering check's fixture reaches above itself.
#pragma once
#include "high/upper.h"
