// A kit source that reaches into the game: the layer check must refuse it.
#include "store/keys.h"
