#pragma once

// spawn() is part of the plug-in API: plug-ins run their asynchronous commands with it.
#include "casement/async.hpp"
