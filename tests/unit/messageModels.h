#pragma once
// The decoders' unit tests take their models from the shared test models.
#include "tests/models/testModels.h"
