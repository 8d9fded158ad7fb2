// A lower layer reaching up: the check must refuse it.
#include <cstdio>

#include "engine/Own.h"
#include "app/Window.h"
